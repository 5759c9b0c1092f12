// The console on POSIX: standard output through the C library's stream,
// bytes unchanged. Clearing uses ANSI sequences, and only on a terminal, so
// that output redirected to a file holds no control bytes.
#include "dos/console.h"

#include "dos/posix/broken_pipe.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace dos {

namespace {
bool g_pipe_signal_was_ignored = false;
}

void console_start() {
    // SIGPIPE would end the program in the middle of its requests or its
    // wait; ignored, a write to a closed pipe just fails, and the failure is
    // dropped like any other output that cannot be written.
    struct sigaction ign, old;
    std::memset(&ign, 0, sizeof ign);
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    if (::sigaction(SIGPIPE, &ign, &old) == 0)
        g_pipe_signal_was_ignored = old.sa_handler == SIG_IGN;
}

namespace posix {
bool pipe_signal_was_ignored() { return g_pipe_signal_was_ignored; }
} // namespace posix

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
