// The private folder on POSIX: every file reached through the folder's own
// descriptor with O_NOFOLLOW, so that nothing in it is ever a link, and the
// folder and those above it checked for owner and mode.
#include "dos/private_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

namespace {

void say_why(char *why, size_t size, const std::string &text)
{
    if (why != nullptr && size > 0)
        std::snprintf(why, size, "%s", text.c_str());
}

// open_folder: the folder itself, never through a link.
int open_folder(const char *folder)
{
    return ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder above ours is safe when only its owner (this user or root) may
// change its entries, or others may only remove their own (sticky).
bool safe_above(const struct stat &st)
{
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

} // namespace

bool state_home(char *out, size_t size)
{
    const char *xdg = std::getenv("XDG_STATE_HOME");
    int n;
    if (xdg != nullptr && xdg[0] == '/') {
        n = std::snprintf(out, size, "%s", xdg);
    } else {
        const char *home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return false;
        n = std::snprintf(out, size, "%s/.local/state", home);
    }
    return n > 0 && static_cast<size_t>(n) < size;
}

bool private_folder(const char *path, char *why, size_t why_size)
{
    if (path == nullptr || path[0] != '/') {
        say_why(why, why_size, "not an absolute path");
        return false;
    }
    // Walk down from the root: make what is missing (this user only), and
    // check each folder on the way as it is found.
    std::string sofar;
    const char *p = path;
    while (*p != '\0') {
        while (*p == '/')
            ++p;
        const char *end = std::strchr(p, '/');
        if (end == nullptr)
            end = p + std::strlen(p);
        if (end == p)
            break;
        std::string part(p, static_cast<size_t>(end - p));
        if (part == "." || part == "..") {
            say_why(why, why_size, "the path holds '.' or '..'");
            return false;
        }
        std::string above = sofar.empty() ? "/" : sofar;
        sofar += "/" + part;
        struct stat st;
        if (::lstat(above.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !safe_above(st)) {
            say_why(why, why_size, above + " may be changed by another user");
            return false;
        }
        if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
            say_why(why, why_size, "cannot make " + sofar + ": " + std::strerror(errno));
            return false;
        }
        p = end;
    }
    struct stat st;
    if (::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        say_why(why, why_size, "not a folder (or a link)");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        say_why(why, why_size, "owned by another user");
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        say_why(why, why_size, "others may enter it (it must be mode 700)");
        return false;
    }
    return true;
}

bool private_list(const char *folder, const char *suffix,
                  void (*each)(const char *name, void *context), void *context)
{
    int fd = open_folder(folder);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    const size_t suffix_len = std::strlen(suffix);
    while (struct dirent *entry = ::readdir(dir)) {
        const size_t len = std::strlen(entry->d_name);
        if (entry->d_name[0] == '.' || len <= suffix_len ||
            std::strcmp(entry->d_name + len - suffix_len, suffix) != 0)
            continue;
        each(entry->d_name, context);
    }
    ::closedir(dir);
    return true;
}

long private_read(const char *folder, const char *name, char *buf, size_t size)
{
    if (size == 0)
        return -1;
    int dir = open_folder(folder);
    if (dir < 0)
        return -1;
    int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(dir);
    if (fd < 0)
        return -1;
    struct stat st;
    long got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size >= 0 && static_cast<unsigned long long>(st.st_size) < size) {
        size_t have = 0;
        for (;;) {
            ssize_t n = ::read(fd, buf + have, size - 1 - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                have = size; // failed
                break;
            }
            if (n == 0)
                break;
            have += static_cast<size_t>(n);
            if (have == size - 1) {
                char extra;
                if (::read(fd, &extra, 1) != 0)
                    have = size; // grew meanwhile: too big
                break;
            }
        }
        if (have < size) {
            buf[have] = '\0';
            got = static_cast<long>(have);
        }
    }
    ::close(fd);
    return got;
}

bool private_write(const char *folder, const char *name, const char *bytes, size_t n)
{
    int dir = open_folder(folder);
    if (dir < 0)
        return false;
    char temp[64];
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        std::snprintf(temp, sizeof temp, ".new-%ld-%d-%ld", static_cast<long>(::getpid()), tries,
                      static_cast<long>(std::time(nullptr)));
        fd = ::openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        ::close(dir);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < n) {
        ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(dir, temp, dir, name) == 0;
    if (!ok)
        ::unlinkat(dir, temp, 0);
    ::close(dir);
    return ok;
}

bool private_rename(const char *folder, const char *from, const char *to)
{
    int dir = open_folder(folder);
    if (dir < 0)
        return false;
    // Of two processes renaming the same entry only one finds it. TO must
    // not be there: the callers' names for it are unique to FROM.
    struct stat st;
    bool ok = ::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
              ::renameat(dir, from, dir, to) == 0;
    // A rename is a claim: its age (private_age) starts now, not when the
    // record was written, so that another collection cannot take a live
    // claim for the leftover of a stopped one.
    if (ok)
        ::utimensat(dir, to, nullptr, AT_SYMLINK_NOFOLLOW);
    ::close(dir);
    return ok;
}

bool private_remove(const char *folder, const char *name)
{
    int dir = open_folder(folder);
    if (dir < 0)
        return false;
    bool ok = ::unlinkat(dir, name, 0) == 0;
    ::close(dir);
    return ok;
}

int64_t private_age(const char *folder, const char *name)
{
    int dir = open_folder(folder);
    if (dir < 0)
        return -1;
    struct stat st;
    int r = ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW);
    ::close(dir);
    if (r != 0)
        return -1;
    return static_cast<int64_t>(std::time(nullptr)) - static_cast<int64_t>(st.st_mtime);
}

} // namespace dos
