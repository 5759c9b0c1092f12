// The program's own environment on Win32. Windows keeps two copies: the
// process environment block, which CreateProcess hands to a child, and the C
// run-time's copy, which getenv and the run-time's own time zone read. An
// entry set here goes into both, and reading goes to the block, so that the
// program sees exactly what its children will get. The run-time's copy cannot
// hold an empty value ("BGFAX=" removes it there); the block can, and keeps
// "BGFAX=" as the DOS environment does.
#include "dos/environment.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace dos {

namespace {

// Values handed out by get_env, one slot per name, so that a value stays
// valid until the same name is read again.
struct Slot {
    std::string name;
    std::string value;
};
Slot g_slots[16];
unsigned g_next_slot = 0;

Slot &slot_for(const char *name)
{
    for (Slot &s : g_slots)
        if (s.name == name)
            return s;
    Slot &s = g_slots[g_next_slot++ % (sizeof g_slots / sizeof g_slots[0])];
    s.name = name;
    return s;
}

} // namespace

const char *get_env(const char *name)
{
    SetLastError(ERROR_SUCCESS);
    char small[256];
    DWORD n = GetEnvironmentVariableA(name, small, sizeof small);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return nullptr;
    Slot &slot = slot_for(name);
    if (n < sizeof small) {
        slot.value.assign(small, n);
        return slot.value.c_str();
    }
    // Too long for the small buffer: n is the size needed, NUL included.
    std::string big(n, '\0');
    n = GetEnvironmentVariableA(name, &big[0], n);
    big.resize(n);
    slot.value = big;
    return slot.value.c_str();
}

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
    // The run-time's copy first: its _putenv writes the block too, and for
    // an empty value it takes the entry out of both; the block then gets
    // the entry as it is meant to be.
    _putenv(entry);
    return SetEnvironmentVariableA(name, eq + 1) ? 0 : -1;
}

} // namespace dos
