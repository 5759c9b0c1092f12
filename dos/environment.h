// The program's own environment. Entries set here reach every child started
// afterwards.
#pragma once

namespace dos {

// get_env: the value of the entry NAME, or null when there is none.
const char *get_env(const char *name);

// put_env: sets an entry from a text "NAME=value". The environment keeps a
// reference to the text itself, so it must live as long as the entry does.
// Returns 0 on success, -1 on failure.
int put_env(char *entry);

} // namespace dos
