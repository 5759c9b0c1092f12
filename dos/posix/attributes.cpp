// DOS attributes on POSIX. The extended attribute user.DOSATTRIB is where
// Samba, Wine and DOS emulators keep them; a file system without extended
// attributes leaves only the permission and dot rules.
#include "dos/posix/attributes.h"

#include "dos/attribute_word.h"
#include "dos/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace dos {
namespace posix {

namespace {

const char kDosAttribName[] = "user.DOSATTRIB";

// Every known value fits in the small buffer; Samba's binary forms carry
// time stamps and a hash after the word, still well under this size. A
// larger value is read in full, then decoded.
template <typename Get>
uint32_t decode_stored(Get get) {
    unsigned char buf[256];
    ssize_t n = get(buf, sizeof buf);
    uint32_t word = 0;
    if (n >= 0) {
        dos::decode_attribute_word(buf, static_cast<size_t>(n), word);
        return word;
    }
    if (errno != ERANGE) return 0;   // none, or no extended attributes here
    ssize_t size = get(nullptr, 0);
    if (size <= 0) return 0;
    unsigned char *big = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(size)));
    if (!big) return 0;
    n = get(big, static_cast<size_t>(size));
    if (n >= 0) dos::decode_attribute_word(big, static_cast<size_t>(n), word);
    std::free(big);
    return word;
}

uint32_t word_of_fd(int fd) {
    return decode_stored([fd](void *buf, size_t size) {
        return ::fgetxattr(fd, kDosAttribName, buf, size);
    });
}

// getxattrat (Linux 6.13 and later): the attribute of a name relative to an
// open directory, without following a link, in one call that resolves
// nothing above the directory. The C library here has no wrapper for it yet.
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
enum { kSysGetxattrat = 464 };
struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};
bool g_no_getxattrat = false;

ssize_t getxattr_at(int dir_fd, const char *name, void *buf, size_t size) {
    XattrArgs args{reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(size), 0};
    long n = ::syscall(kSysGetxattrat, dir_fd, name, AT_SYMLINK_NOFOLLOW, kDosAttribName, &args,
                       sizeof args);
    if (n < 0 && (errno == ENOSYS || errno == EPERM)) g_no_getxattrat = true;
    return n;
}
#else
bool g_no_getxattrat = true;
ssize_t getxattr_at(int, const char *, void *, size_t) {
    errno = ENOSYS;
    return -1;
}
#endif

bool proc_fd_available() {
    static int available = -1;
    if (available < 0) available = ::access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
    return available == 1;
}

// The attribute of NAME in DIR_FD, never by a path resolved again: relative to
// the open directory where the kernel can; else through the process's own
// view of the open directory (/proc/self/fd); where /proc is not mounted, by
// opening the entry itself without following a link.
uint32_t word_at(int dir_fd, const char *name) {
    if (!g_no_getxattrat) {
        uint32_t word = decode_stored([dir_fd, name](void *buf, size_t size) {
            return getxattr_at(dir_fd, name, buf, size);
        });
        if (!g_no_getxattrat) return word;
    }
    if (proc_fd_available()) {
        char path[PATH_MAX];
        int n = std::snprintf(path, sizeof path, "/proc/self/fd/%d/%s", dir_fd, name);
        if (n > 0 && static_cast<size_t>(n) < sizeof path)
            return decode_stored([&path](void *buf, size_t size) {
                return ::lgetxattr(path, kDosAttribName, buf, size);
            });
    }
    int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint32_t word = word_of_fd(fd);
    ::close(fd);
    return word;
}

uint8_t from_word(uint32_t word, const char *shown_name, const struct stat &st) {
    uint8_t attrib = static_cast<uint8_t>(word & (kAttrReadOnly | kAttrHidden | kAttrSystem |
                                                  kAttrArchive));
    if (!(st.st_mode & S_IWUSR)) attrib |= kAttrReadOnly;
    if (shown_name[0] == '.') attrib |= kAttrHidden;
    if (S_ISDIR(st.st_mode)) attrib |= kAttrDirectory;
    return attrib;
}

} // namespace

uint8_t dos_attributes_at(int dir_fd, const char *name, const char *shown_name,
                          const struct stat &st) {
    return from_word(word_at(dir_fd, name), shown_name, st);
}

bool is_read_only_at(int dir_fd, const char *name, const struct stat &st) {
    if (!(st.st_mode & S_IWUSR)) return true;
    return (word_at(dir_fd, name) & kAttrReadOnly) != 0;
}

bool is_read_only(const char *path, const struct stat &st) {
    if (!(st.st_mode & S_IWUSR)) return true;
    uint32_t word = decode_stored([path](void *buf, size_t size) {
        return ::getxattr(path, kDosAttribName, buf, size);
    });
    return (word & kAttrReadOnly) != 0;
}

bool is_read_only_fd(int fd, const struct stat &st) {
    if (!(st.st_mode & S_IWUSR)) return true;
    return (word_of_fd(fd) & kAttrReadOnly) != 0;
}

} // namespace posix
} // namespace dos
