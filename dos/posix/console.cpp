// The console on POSIX: standard output through the C library's stream,
// bytes unchanged. Clearing uses ANSI sequences, and only on a terminal, so
// that output redirected to a file holds no control bytes.
#include "dos/console.h"

#include <cstdio>
#include <unistd.h>

namespace dos {

void console_write(const char *bytes, size_t n) {
    if (n > 0) std::fwrite(bytes, 1, n, stdout);
}

void console_flush() { std::fflush(stdout); }

void console_clear() {
    if (!::isatty(STDOUT_FILENO)) return;
    static const char kHomeAndClear[] = "\x1b[H\x1b[2J";
    std::fwrite(kHomeAndClear, 1, sizeof kHomeAndClear - 1, stdout);
}

} // namespace dos
