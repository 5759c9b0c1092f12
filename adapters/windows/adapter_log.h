// The adapters' messages: each on the error output, and a line in the log
// file FAX_ADAPTER_LOG when that is set (never a default file in the node
// folder, which others may write).
#pragma once
#include <string>

namespace adapter {

// log_line: "PROGRAM: MESSAGE" on the error output and, dated, in the log.
void log_line(const char *program, const std::string &message);

} // namespace adapter
