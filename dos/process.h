// Loading and executing a child program, as DOS function 4B00h does it.
#pragma once

namespace dos {

// launch: finds the program in the directory its path names (the path, then
// path.COM, then path.EXE when it has no extension; names matched regardless
// of case; PATH never searched), starts it with argv[0] = arg0 and the
// argument string split at runs of blanks and tabs (no shell, no quoting, no
// expansion), hands it the whole current environment, and waits for it.
// Returns the exit code (0..255), 256 or more for a child ended by a signal,
// or -1 when it could not be started (argument string over 125 characters,
// no candidate, a candidate that cannot be run).
int launch(const char *program_path, const char *arg0, const char *args);

} // namespace dos
