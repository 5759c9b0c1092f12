// fault-package: a package program for the fault tests. Each start leaves an
// empty file start.<n> in $FAULT_MARKS (n counts the starts from 1; empty
// files still appear under a file-size limit of a few bytes), then does what
// $FAULT_ACTION says:
//   exit N          exit with code N (the default is exit 0)
//   crash           die by SIGSEGV, as a program with a wild pointer does
//   kill-parent N   on the Nth start, kill the parent (FAXPOST) with SIGKILL
// Built without sanitizers, so that a crash is a crash and not a report.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int mark_start()
{
    const char *dir = std::getenv("FAULT_MARKS");
    if (dir == nullptr)
        return 0;
    for (int n = 1; n < 100000; ++n) {
        const std::string name = std::string(dir) + "/start." + std::to_string(n);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            return n;
        }
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

} // namespace

int main()
{
    const int start = mark_start();
    const char *action = std::getenv("FAULT_ACTION");
    if (action == nullptr)
        return 0;
    int n = 0;
    if (std::sscanf(action, "exit %d", &n) == 1)
        return n;
    if (std::strcmp(action, "crash") == 0) {
        struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        return 98;
    }
    if (std::sscanf(action, "kill-parent %d", &n) == 1) {
        if (start == n)
            ::kill(::getppid(), SIGKILL);
        return 0;
    }
    return 99;
}
