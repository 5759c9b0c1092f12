// Reading the document a package program is given: judged by its path
// before anything is opened, opened once, judged again on the file that
// was actually opened, and only the bytes read through that one handle go
// on to the server or into the converted file.
#pragma once
#include <string>

namespace adapter {

// read_document: the whole file at the DOS path DOCUMENT into BYTES.
// False (with one log line saying why) when:
// - path_refusal refuses the path (a network, device, quoted, option-like
//   or wildcard path): nothing is opened;
// - for a caller's document (CALLERS), FAX_DOCUMENT_DIRS is not set:
//   every caller's document is refused until the sysop names the folders
//   (absolute, separated by ';') or sets it to ANY, which admits every
//   file the node's user can read; nothing is opened either;
// - another user's junction or symbolic link lies on the way (it counts as
//   missing), or the file is missing, unreadable or no disk file;
// - for a caller's document, the file opened lies, every link resolved,
//   in none of the FAX_DOCUMENT_DIRS folders or below them (a folder
//   admits itself and what lies below it, never a sibling whose name only
//   begins with its name);
// - for a converted file (not CALLERS), the file opened does not lie in
//   the current folder, where the converter put it.
bool read_document(const char *program, const char *document, std::string &bytes, bool callers);

} // namespace adapter
