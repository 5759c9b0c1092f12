// The adapters' messages: each on the error output, and a line in the log
// file FAX_ADAPTER_LOG when that is set (never a default file in the node
// folder, which others may write).
#pragma once
#include <string>

namespace adapter {

// quoted: a text that came from the list or from a server, as the log and
// the screen show it: in double quotes, with control bytes, '"' and bytes
// 0x7F and up as \xNN, so that it can neither paint over the screen nor
// start a log line of its own nor pass for another field.
std::string quoted(const std::string &text);

// log_line: "PROGRAM: MESSAGE" on the error output and, dated, in the log.
// Any control byte or byte 0x7F and up left in MESSAGE shows as \xNN too.
// The log is opened as FAXPOST opens its own files: another user's
// junction or symbolic link on its way counts as missing (no line then),
// and a read-only log is left alone.
void log_line(const char *program, const std::string &message);

} // namespace adapter
