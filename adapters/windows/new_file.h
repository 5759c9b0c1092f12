// Putting a converted file in place in the node folder, which callers and
// local users may write: the bytes go into a new file of a random name,
// made with CREATE_NEW (never an existing file or link) and written
// through the handle that made it; that same handle then renames it onto
// the final name, replacing whatever stands there (a file, or a link
// itself, never what the link points to). No name is opened twice.
#pragma once
#include <string>

namespace adapter {

// put_new_file: BYTES as the file OUTPUT, a plain name in the current
// folder. False, WHY set, when it cannot be done; no temporary file is
// left behind then.
bool put_new_file(const std::string &output, const std::string &bytes, std::string &why);

// g_after_create: tests only: called with the temporary file's name right
// after it is made and before anything is written, to play the local user
// who swaps names in the folder. Null in the programs.
extern void (*g_after_create)(const char *temp_name);

} // namespace adapter
