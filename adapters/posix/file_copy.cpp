// Copying through descriptors into new files only.
#include "adapters/posix/file_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace adapter {

namespace {

std::string cause(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// copy_bytes: FROM_FD from its start to its end into TO_FD, at most LIMIT
// bytes when LIMIT is not negative: a file that grows while it is copied
// (or whose size was not told) cannot fill the folder it is copied into.
bool copy_bytes(int from_fd, int to_fd, long long limit, std::string &error)
{
    long long copied = 0;
    if (::lseek(from_fd, 0, SEEK_SET) < 0) {
        error = cause("cannot read the file");
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(from_fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = cause("cannot read the file");
            return false;
        }
        copied += n;
        if (limit >= 0 && copied > limit) {
            error = "the file grew past " + std::to_string(limit) + " bytes while it was copied";
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to_fd, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                error = cause("cannot write the copy");
                return false;
            }
            done += w;
        }
    }
}

// fill_new: a new file NAME in DIR_FD, written from FROM_FD (at most LIMIT
// bytes, see copy_bytes) and closed.
bool fill_new(int dir_fd, const char *name, int from_fd, long long limit, std::string &error)
{
    const int to = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666);
    if (to < 0) {
        error = cause("cannot make a new file");
        return false;
    }
    bool ok = copy_bytes(from_fd, to, limit, error);
    if (::close(to) != 0 && ok) {
        error = cause("cannot write the copy");
        ok = false;
    }
    if (!ok)
        ::unlinkat(dir_fd, name, 0);
    return ok;
}

} // namespace

bool copy_into_new(int from_fd, const char *dir, const char *name, long long limit,
                   std::string &error)
{
    const int dir_fd = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        error = cause("cannot open the private folder");
        return false;
    }
    const bool ok = fill_new(dir_fd, name, from_fd, limit, error);
    ::close(dir_fd);
    return ok;
}

bool place_in_folder(int from_fd, const char *name, std::string &error)
{
    const int dir_fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        error = cause("cannot open the current folder");
        return false;
    }
    bool ok = false;
    for (int attempt = 0; attempt < 16 && !ok; ++attempt) {
        unsigned char r[6];
        if (::getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
            error = cause("no random name");
            break;
        }
        char temp[64];
        std::snprintf(temp, sizeof temp, ".fax-adapter.%02x%02x%02x%02x%02x%02x", r[0], r[1], r[2],
                      r[3], r[4], r[5]);
        if (!fill_new(dir_fd, temp, from_fd, -1, error)) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // The one call by name: the rename replaces whatever NAME is (a
        // link included) with the file just written.
        if (::renameat(dir_fd, temp, dir_fd, name) != 0) {
            error = cause("cannot put it in place");
            ::unlinkat(dir_fd, temp, 0);
            break;
        }
        ok = true;
    }
    ::close(dir_fd);
    return ok;
}

} // namespace adapter
