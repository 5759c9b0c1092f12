// DOS file handles on POSIX: open, read, append, create, close and delete,
// with DOS paths and DOS read-only semantics. POSIX lets root write to and
// unlink a file whatever its mode; DOS refuses both for a read-only file, so
// the check is made here, for every user.
#include "dos/files.h"

#include "dos/fault_seam.h"
#include "dos/posix/attributes.h"
#include "dos/posix/last_found.h"
#include "dos/posix/native_path.h"
#include "dos/wildcard.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

namespace {

// An existing file may be written only if it is a regular file that is not
// read-only. Directories, FIFOs and devices are never files to DOS here (a
// FIFO would also hold the open until someone reads it).
bool writable_file(const char *path, const struct stat &st) {
    if (!S_ISREG(st.st_mode)) return false;
    return !posix::is_read_only(path, st);
}

// Opens the DOS path for writing; truncate empties an existing file, and a
// missing one is created with mode 0666 less the umask.
int open_for_writing(const char *dos_path, bool truncate) {
    size_t cut;
    if (fault::consult(fault::kOpen, cut) == fault::kFail) return -1;
    // Twice at most: the file may appear between the lookup and the
    // exclusive create (another appender made it); then it is opened as it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        char path[PATH_MAX];
        struct stat st;
        bool exists = false;
        if (!posix::resolve_for_create(dos_path, path, sizeof path, st, exists)) return -1;
        if (exists) {
            if (!writable_file(path, st)) return -1;
            int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : O_APPEND);
            int fd;
            do fd = ::open(path, flags);
            while (fd < 0 && errno == EINTR);
            return fd;
        }
        // DOS makes no file whose name holds a wildcard.
        const char *slash = std::strrchr(path, '/');
        if (has_wildcard(slash ? slash + 1 : path)) return -1;
        // O_EXCL: never through a dangling symbolic link to some other place.
        int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | (truncate ? 0 : O_APPEND);
        int fd;
        do fd = ::open(path, flags, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

int open_read(const char *path) {
    size_t cut;
    if (fault::consult(fault::kOpen, cut) == fault::kFail) return -1;
    char native[PATH_MAX];
    struct stat st;
    if (!posix::resolve_existing(path, native, sizeof native, st)) return -1;
    if (!S_ISREG(st.st_mode)) return -1;
    int fd;
    do fd = ::open(native, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // Swapped for something else since the look: refuse rather than block.
    struct stat now;
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
        ::close(fd);
        return -1;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

int open_append(const char *path) { return open_for_writing(path, false); }

int create_truncate(const char *path) { return open_for_writing(path, true); }

long read(int handle, void *buf, size_t n) {
    size_t cut;
    if (fault::consult(fault::kRead, cut) == fault::kFail) return -1;
    ssize_t got;
    do got = ::read(handle, buf, n);
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<long>(got);
}

long write(int handle, const void *buf, size_t n) {
    // One call for the whole buffer: with O_APPEND the system places it at
    // the end in one piece, so that two appenders never mix within a notice.
    switch (fault::consult(fault::kWrite, n)) {
    case fault::kFail: return -1;
    default: break;   // kShortWrite has cut n down; the bytes left go for real
    }
    ssize_t put;
    do put = ::write(handle, buf, n);
    while (put < 0 && errno == EINTR);
    return put < 0 ? -1 : static_cast<long>(put);
}

int close(int handle) {
    // Linux releases the descriptor even when close reports EINTR: no retry.
    return ::close(handle) == 0 ? 0 : -1;
}

bool remove_file(const char *path) {
    size_t cut;
    if (fault::consult(fault::kDelete, cut) == fault::kFail) return false;
    char native[PATH_MAX];
    char text[PATH_MAX];
    uint8_t attrib = 0;
    // The file that the search has just yielded: its attributes were read a
    // moment ago, no need to ask the file system again.
    if (posix::dos_to_posix_text(path, text, sizeof text) &&
        posix::take_last_found(text, native, sizeof native, attrib)) {
        if (attrib & (kAttrReadOnly | kAttrDirectory)) return false;
        return ::unlink(native) == 0;
    }
    struct stat st;
    if (!posix::resolve_existing(path, native, sizeof native, st)) return false;
    if (!writable_file(native, st)) return false;
    // unlink takes the name itself: a symbolic link goes, its target stays.
    return ::unlink(native) == 0;
}

} // namespace dos
