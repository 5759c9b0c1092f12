// The program's own environment on POSIX: the C library's environ, which
// every child started afterwards receives whole.
#include "dos/environment.h"

#include <cstdlib>

namespace dos {

const char *get_env(const char *name) { return std::getenv(name); }

int put_env(char *entry) {
    // putenv keeps the pointer itself, not a copy: the caller's storage is
    // the entry, as in the DOS environment block the program fills.
    return ::putenv(entry) == 0 ? 0 : -1;
}

} // namespace dos
