// The stand-in's system services on POSIX.
#include "standin_platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace standin {

std::string working_dir()
{
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? cwd : "?";
}

std::string own_path()
{
    char exe[PATH_MAX];
    return ::realpath("/proc/self/exe", exe) ? exe : "?";
}

void append_line(const char *path, const std::string &line)
{
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "fax-standin: cannot open log %s: %s\n", path, std::strerror(errno));
        return;
    }
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::fprintf(stderr, "fax-standin: short write to %s\n", path);
    ::close(fd);
}

std::string open_descriptors()
{
    // Asked one by one, so that no descriptor of the question's own (a
    // directory listing of /proc) shows in the answer.
    long highest = ::sysconf(_SC_OPEN_MAX);
    if (highest < 0 || highest > 65536)
        highest = 65536;
    std::string list;
    for (int fd = 0; fd < highest; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1)
            continue;
        if (!list.empty())
            list += ' ';
        list += std::to_string(fd);
    }
    return list;
}

void interrupt_parent()
{
    ::kill(::getppid(), SIGINT);
}

} // namespace standin
