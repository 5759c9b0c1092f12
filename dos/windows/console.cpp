// The console on Win32: bytes to standard output through the C run-time in
// binary mode (text mode would turn every "\n" into "\r\n" behind the
// program's back), and clearing through the console API.
#include "dos/console.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace dos {

namespace {

void binary_stdout()
{
    static bool done = false;
    if (!done) {
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
        done = true;
    }
}

} // namespace

// Windows has no signal for a reader that went away: a write to a closed
// pipe fails, and console_write drops what cannot be written.
void console_start() {}

void console_write(const char *bytes, size_t n)
{
    binary_stdout();
    std::fwrite(bytes, 1, n, stdout);
}

void console_flush()
{
    std::fflush(stdout);
}

void console_clear()
{
    // Only a real console is cleared; output redirected to a file or a pipe
    // gets no control bytes at all (GetConsoleScreenBufferInfo fails there).
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (out == INVALID_HANDLE_VALUE || out == nullptr ||
        !GetConsoleScreenBufferInfo(out, &info))
        return;
    std::fflush(stdout);
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home = {0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterA(out, ' ', cells, home, &done);
    FillConsoleOutputAttribute(out, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(out, home);
}

} // namespace dos
