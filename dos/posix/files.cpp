// DOS file handles on POSIX: open, read, append, create, close and delete,
// with DOS paths and DOS read-only semantics. POSIX lets root write to and
// unlink a file whatever its mode; DOS refuses both for a read-only file, so
// the check is made here, for every user. Every file is reached by a walk
// that judges each link by its owner, then opened relative to the directory
// the walk found, without following a link, and checked once open: what a
// local user swaps in between is refused, never written or deleted.
#include "dos/files.h"

#include "dos/fault_seam.h"
#include "dos/posix/attributes.h"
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

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int open_at(int dir_fd, const char *name, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::openat(dir_fd, name, flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The descriptor back to blocking mode: it was opened without waiting so
// that a FIFO swapped in could never hold the open.
void set_blocking(int fd) {
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

// Opens the existing file the walk judged for writing, and checks the file
// actually opened: the same regular file, not read-only. Only then is it
// emptied when asked to be: a read-only file swapped in keeps its bytes.
int open_existing_for_writing(const posix::Walked &w, bool truncate) {
    if (!S_ISREG(w.st.st_mode)) return -1;
    int fd = open_at(w.target_dir_fd, w.target_name,
                     O_WRONLY | O_NONBLOCK | (truncate ? 0 : O_APPEND));
    if (fd < 0) return -1;
    struct stat now;
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || !same_file(now, w.st) ||
        posix::is_read_only_fd(fd, now) || (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    set_blocking(fd);
    return fd;
}

// Opens the DOS path for writing; truncate empties an existing file, and a
// missing one is created with mode 0666 less the umask.
int open_for_writing(const char *dos_path, bool truncate) {
    size_t cut;
    if (fault::consult(fault::kOpen, cut) == fault::kFail) return -1;
    // Twice at most: the file may appear between the lookup and the
    // exclusive create (another appender made it); then it is opened as it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        posix::Walked w;
        if (!posix::walk(dos_path, true, w)) return -1;
        if (w.exists) {
            int fd = open_existing_for_writing(w, truncate);
            posix::release(w);
            return fd;
        }
        // DOS makes no file whose name holds a wildcard.
        if (has_wildcard(w.name)) {
            posix::release(w);
            return -1;
        }
        // O_EXCL: never through a dangling symbolic link to some other place.
        int fd = open_at(w.dir_fd, w.name, O_WRONLY | O_CREAT | O_EXCL | (truncate ? 0 : O_APPEND),
                         0666);
        int err = errno;
        posix::release(w);
        if (fd >= 0 || err != EEXIST) return fd;
    }
    return -1;
}

// Deletes the entry the walk found, the target having been judged an
// ordinary writable file; the entry is checked to be the one the walk saw,
// and goes by its name in the directory that holds it (a link goes, never
// its target).
bool remove_walked(const posix::Walked &w) {
    if (!S_ISREG(w.st.st_mode)) return false;
    if (posix::is_read_only_at(w.target_dir_fd, w.target_name, w.st)) return false;
    struct stat now;
    if (::fstatat(w.dir_fd, w.name, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(now, w.entry_st))
        return false;
    return ::unlinkat(w.dir_fd, w.name, 0) == 0;
}

void mark_of(const posix::Walked &w, FileMark &mark) {
    mark = FileMark{};
    if (!w.exists) return;
    mark.exists = true;
    mark.volume = static_cast<uint64_t>(w.st.st_dev);
    mark.index = static_cast<uint64_t>(w.st.st_ino);
    mark.size = static_cast<uint64_t>(w.st.st_size);
    mark.written = static_cast<int64_t>(w.st.st_mtim.tv_sec) * 1000000000 + w.st.st_mtim.tv_nsec;
    mark.changed = static_cast<int64_t>(w.st.st_ctim.tv_sec) * 1000000000 + w.st.st_ctim.tv_nsec;
}

} // namespace

int open_read(const char *path) {
    size_t cut;
    if (fault::consult(fault::kOpen, cut) == fault::kFail) return -1;
    posix::Walked w;
    if (!posix::walk(path, false, w)) return -1;
    int fd = S_ISREG(w.st.st_mode) ? open_at(w.target_dir_fd, w.target_name, O_RDONLY | O_NONBLOCK)
                                   : -1;
    // Swapped for something else since the look: refuse rather than block.
    struct stat now;
    if (fd >= 0 && (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || !same_file(now, w.st))) {
        ::close(fd);
        fd = -1;
    }
    posix::release(w);
    if (fd >= 0) set_blocking(fd);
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
    posix::Walked w;
    if (!posix::walk(path, false, w)) return false;
    bool removed = remove_walked(w);
    posix::release(w);
    return removed;
}

void mark_file(const char *path, FileMark &mark) {
    mark = FileMark{};
    posix::Walked w;
    if (!posix::walk(path, false, w)) return;
    mark_of(w, mark);
    posix::release(w);
}

bool same_mark(const FileMark &a, const FileMark &b) {
    if (!a.exists || !b.exists) return a.exists == b.exists;
    return a.volume == b.volume && a.index == b.index && a.size == b.size &&
           a.written == b.written && a.changed == b.changed;
}

bool remove_if_changed(const char *path, const FileMark &before) {
    size_t cut;
    if (fault::consult(fault::kDelete, cut) == fault::kFail) return false;
    posix::Walked w;
    if (!posix::walk(path, false, w)) return false;
    FileMark now;
    mark_of(w, now);
    bool removed = !same_mark(before, now) && remove_walked(w);
    posix::release(w);
    return removed;
}

} // namespace dos
