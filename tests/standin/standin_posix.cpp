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

void interrupt_parent()
{
    ::kill(::getppid(), SIGINT);
}

} // namespace standin
