// The program's own environment on Win32. Windows keeps two copies: the
// process environment block, which CreateProcess hands to a child, and the C
// run-time's copy, which getenv reads. An entry set here goes into both, so
// that the program reads back what it set and BGFAX reaches the children.
#include "dos/environment.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace dos {

const char *get_env(const char *name) { return std::getenv(name); }

int put_env(char *entry)
{
    const char *eq = std::strchr(entry, '=');
    if (eq == nullptr || eq == entry)
        return -1;
    char name[256];
    const size_t n = static_cast<size_t>(eq - entry);
    if (n >= sizeof name)
        return -1;
    std::memcpy(name, entry, n);
    name[n] = '\0';
    // "NAME=" removes the entry, as SET NAME= does under DOS; the C run-time
    // removes it too, so both copies agree.
    const char *value = eq[1] != '\0' ? eq + 1 : nullptr;
    if (!SetEnvironmentVariableA(name, value) && value != nullptr)
        return -1;
    return _putenv(entry) == 0 ? 0 : -1;
}

} // namespace dos
