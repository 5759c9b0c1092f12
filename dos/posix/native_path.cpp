// DOS path text to POSIX paths, and the case-free lookup of the names on the
// way. A tree made by DOS tools holds upper-case names, one made by Unix
// tools lower-case ones; both must answer to the same DOS path. The walk goes
// one directory at a time through open directories, so a link is judged by
// its owner before it is followed, never by the kernel on our behalf.
#include "dos/posix/native_path.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {
namespace posix {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal regardless of ASCII letter case; bytes from 0x80 up compare as they are
// (their case depends on a code page we do not know).
bool same_name_ignoring_case(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    return *a == *b;
}

// Appends "part" to the path held in buf (length len), with one '/' between
// them unless the path is empty or already ends in '/'. False if it does not fit.
bool append_part(char *buf, size_t size, size_t &len, const char *part, size_t part_len) {
    bool need_slash = len > 0 && buf[len - 1] != '/';
    size_t extra = part_len + (need_slash ? 1 : 0);
    if (len + extra + 1 > size) return false;
    if (need_slash) buf[len++] = '/';
    std::memcpy(buf + len, part, part_len);
    len += part_len;
    buf[len] = '\0';
    return true;
}

enum {
    kMaxLinks = 40,   // links followed in one walk, as the kernel allows
    kMaxNesting = 8,  // links within a link's own target
};

struct Budget {
    int links;
    int depth;
};

void clear(Walked &w) {
    w.exists = false;
    w.is_link = false;
    w.dir_fd = -1;
    w.target_dir_fd = -1;
    w.name[0] = '\0';
    w.target_name[0] = '\0';
    w.path[0] = '\0';
}

bool set_name(char *dst, const char *name) {
    size_t len = std::strlen(name);
    if (len > NAME_MAX) return false;
    std::memcpy(dst, name, len + 1);
    return true;
}

// path_append / path_up: the link-free POSIX text of where the walk stands.
// "" is the current directory. With every link replaced by its target, ".."
// taken in the text is the same as ".." taken on the disk.
bool path_append(char *path, const char *part) {
    size_t len = std::strlen(path);
    return append_part(path, PATH_MAX, len, part, std::strlen(part));
}

bool path_up(char *path) {
    size_t len = std::strlen(path);
    if (std::strcmp(path, "/") == 0) return true;
    char *last = std::strrchr(path, '/');
    const char *comp = last ? last + 1 : path;
    if (len == 0 || std::strcmp(comp, "..") == 0) return path_append(path, "..");
    if (!last) path[0] = '\0';
    else if (last == path) path[1] = '\0';
    else *last = '\0';
    return true;
}

int dup_fd(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

bool walk_text(int start_fd, const char *start_path, const char *text, bool for_create,
               bool want_dir, Budget &b, Walked &w);

// follow_link: the trusted link NAME in CUR, followed to what it stands for.
// The link is held open while its owner is checked and its text read, so
// that a link swapped in meanwhile is not the one read.
bool follow_link(int cur, const char *cur_path, const char *name, bool need_dir, Budget &b,
                 Walked &w) {
    int lfd = ::openat(cur, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (lfd < 0) return false;
    struct stat lst;
    char target[PATH_MAX];
    ssize_t n = -1;
    if (::fstat(lfd, &lst) == 0 && S_ISLNK(lst.st_mode) && link_owner_trusted(lst) &&
        ++b.links <= kMaxLinks && b.depth < kMaxNesting)
        n = ::readlinkat(lfd, "", target, sizeof target - 1);
    ::close(lfd);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target - 1)) return false;
    target[n] = '\0';
    ++b.depth;
    Walked sub;
    bool ok = walk_text(cur, cur_path, target, false, need_dir, b, sub);
    --b.depth;
    if (!ok) return false;
    if (!sub.exists) {
        release(sub);
        return false;
    }
    // The entry is the link itself; what it stands for is the walk's result.
    ::close(sub.dir_fd);
    sub.dir_fd = dup_fd(cur);
    sub.is_link = true;
    sub.entry_st = lst;
    if (sub.dir_fd < 0 || !set_name(sub.name, name)) {
        release(sub);
        return false;
    }
    w = sub;
    return true;
}

// try_entry: NAME in CUR as it is, or, for a link, what it stands for. False
// when it is missing, is a link of another owner or leads nowhere, or is no
// directory where one is needed.
bool try_entry(int cur, const char *cur_path, const char *name, bool need_dir, Budget &b,
               Walked &w) {
    clear(w);
    struct stat lst;
    if (::fstatat(cur, name, &lst, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(lst.st_mode)) {
        if (!follow_link(cur, cur_path, name, need_dir, b, w)) return false;
    } else {
        w.exists = true;
        w.entry_st = lst;
        w.st = lst;
        std::strcpy(w.path, cur_path);
        if (!set_name(w.name, name) || !set_name(w.target_name, name) ||
            !path_append(w.path, name))
            return false;
        w.dir_fd = dup_fd(cur);
        w.target_dir_fd = dup_fd(cur);
        if (w.dir_fd < 0 || w.target_dir_fd < 0) {
            release(w);
            return false;
        }
    }
    if (need_dir && !S_ISDIR(w.st.st_mode)) {
        release(w);
        return false;
    }
    return true;
}

// lookup: NAME in CUR, exactly as written first; else the first name in byte
// order that equals it regardless of case and qualifies.
bool lookup(int cur, const char *cur_path, const char *name, bool need_dir, Budget &b,
            Walked &w) {
    if (try_entry(cur, cur_path, name, need_dir, b, w)) return true;
    int rfd = ::openat(cur, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rfd < 0) return false;
    DIR *d = ::fdopendir(rfd);
    if (!d) {
        ::close(rfd);
        return false;
    }
    bool have = false;
    while (struct dirent *e = ::readdir(d)) {
        if (!same_name_ignoring_case(e->d_name, name) || std::strcmp(e->d_name, name) == 0)
            continue;
        if (have && std::strcmp(e->d_name, w.name) >= 0) continue;
        Walked c;
        if (!try_entry(cur, cur_path, e->d_name, need_dir, b, c)) continue;
        if (have) release(w);
        w = c;
        have = true;
    }
    ::closedir(d);
    return have;
}

// The directory the walk stands in, as the result itself.
bool take_self(int cur, const char *cur_path, Walked &w) {
    clear(w);
    w.exists = true;
    w.dir_fd = cur;
    w.target_dir_fd = dup_fd(cur);
    std::strcpy(w.name, ".");
    std::strcpy(w.target_name, ".");
    std::strcpy(w.path, cur_path);
    if (w.target_dir_fd < 0 || ::fstat(cur, &w.st) != 0) {
        release(w);
        return false;
    }
    w.entry_st = w.st;
    return true;
}

bool walk_text(int start_fd, const char *start_path, const char *text, bool for_create,
               bool want_dir, Budget &b, Walked &w) {
    clear(w);
    char cur_path[PATH_MAX];
    int cur;
    if (text[0] == '/') {
        cur = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        std::strcpy(cur_path, "/");
    } else {
        cur = ::openat(start_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (std::strlen(start_path) >= sizeof cur_path) {
            if (cur >= 0) ::close(cur);
            return false;
        }
        std::strcpy(cur_path, start_path);
    }
    if (cur < 0) return false;
    size_t text_len = std::strlen(text);
    bool trailing_slash = text_len > 1 && text[text_len - 1] == '/';

    const char *p = text;
    while (*p == '/') ++p;
    if (!*p) return take_self(cur, cur_path, w);
    while (*p) {
        const char *end = p;
        while (*end && *end != '/') ++end;
        size_t part_len = static_cast<size_t>(end - p);
        const char *next = end;
        while (*next == '/') ++next;
        bool last = *next == '\0';
        char part[NAME_MAX + 1];
        if (part_len > NAME_MAX) {
            ::close(cur);
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(part, p, part_len);
        part[part_len] = '\0';
        p = next;

        if (std::strcmp(part, ".") == 0 || std::strcmp(part, "..") == 0) {
            if (part[1] == '.') {
                int up = ::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                ::close(cur);
                if (up < 0 || !path_up(cur_path)) {
                    if (up >= 0) ::close(up);
                    return false;
                }
                cur = up;
            }
            if (last) return take_self(cur, cur_path, w);
            continue;
        }

        bool need_dir = !last || trailing_slash || want_dir;
        Walked e;
        errno = 0;
        if (!lookup(cur, cur_path, part, need_dir, b, e)) {
            // Out of descriptors is not the same as missing: the caller may
            // want to tell the two apart.
            if (errno != EMFILE && errno != ENFILE) errno = ENOENT;
            if (last && for_create && !trailing_slash && !want_dir) {
                // A new file keeps the name exactly as the program wrote it.
                clear(w);
                w.dir_fd = cur;
                std::strcpy(w.name, part);
                std::strcpy(w.path, cur_path);
                if (!path_append(w.path, part)) {
                    release(w);
                    return false;
                }
                return true;
            }
            int err = errno;
            ::close(cur);
            errno = err;
            return false;
        }
        if (last) {
            ::close(cur);
            w = e;
            return true;
        }
        // Into the directory found: the one judged, or nothing.
        int next_fd = ::openat(e.target_dir_fd, e.target_name,
                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat now;
        bool same = next_fd >= 0 && ::fstat(next_fd, &now) == 0 && now.st_dev == e.st.st_dev &&
                    now.st_ino == e.st.st_ino;
        ::close(cur);
        std::strcpy(cur_path, e.path);
        release(e);
        if (!same) {
            if (next_fd >= 0) ::close(next_fd);
            return false;
        }
        cur = next_fd;
    }
    return take_self(cur, cur_path, w);   // not reached: the last part returns
}

// The string forms, for callers that need a path: the link-free path the
// walk found.
bool copy_path(const Walked &w, char *out, size_t out_size) {
    const char *path = w.path[0] ? w.path : ".";
    size_t len = std::strlen(path);
    if (len + 1 > out_size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, path, len + 1);
    return true;
}

} // namespace

bool dos_to_posix_text(const char *dos_path, char *out, size_t out_size) {
    const char *p = dos_path;
    // One file system, the current drive: "C:" says nothing more on POSIX.
    if (is_ascii_letter(p[0]) && p[1] == ':') p += 2;

    bool absolute = is_separator(*p);
    bool trailing = false;
    size_t len = 0;
    size_t kept = 0;          // parts written that ".." may take back
    if (out_size == 0) return false;
    if (absolute) {
        if (out_size < 2) return false;
        out[len++] = '/';
    }
    out[len] = '\0';

    while (*p) {
        while (is_separator(*p)) ++p;      // doubled separators count as one
        if (!*p) {
            trailing = true;
            break;
        }
        const char *start = p;
        while (*p && !is_separator(*p)) ++p;
        size_t part_len = static_cast<size_t>(p - start);
        trailing = false;

        if (part_len == 1 && start[0] == '.') continue;
        if (part_len == 2 && start[0] == '.' && start[1] == '.') {
            if (kept > 0) {
                // Take back the last part and the '/' before it.
                while (len > 0 && out[len - 1] != '/') --len;
                if (len > 0 && !(absolute && len == 1)) --len;
                out[len] = '\0';
                --kept;
                continue;
            }
            // Above the root is the root, as DOS has it; a relative path
            // keeps its leading ".." for the file system to follow.
            if (absolute) continue;
        }
        bool need_slash = len > 0 && out[len - 1] != '/';
        if (len + part_len + (need_slash ? 1 : 0) + 1 > out_size) return false;
        if (need_slash) out[len++] = '/';
        std::memcpy(out + len, start, part_len);
        len += part_len;
        out[len] = '\0';
        if (!(part_len == 2 && start[0] == '.' && start[1] == '.')) ++kept;
    }

    if (len == 0) {                        // "", "C:", "A\\.." name the current directory
        if (out_size < 2) return false;
        out[len++] = '.';
        out[len] = '\0';
    } else if (trailing && out[len - 1] != '/') {
        if (len + 2 > out_size) return false;
        out[len++] = '/';
        out[len] = '\0';
    }
    return true;
}

bool link_owner_trusted(const struct stat &link_st) {
    return link_st.st_uid == 0 || link_st.st_uid == ::geteuid();
}

bool walk(const char *dos_path, bool for_create, Walked &w) {
    clear(w);
    char text[PATH_MAX];
    if (!dos_to_posix_text(dos_path, text, sizeof text)) {
        errno = ENAMETOOLONG;
        return false;
    }
    Budget b{0, 0};
    // dos_to_posix_text gives "." for the current directory itself.
    if (!walk_text(AT_FDCWD, "", std::strcmp(text, ".") == 0 ? "" : text, for_create, false, b, w))
        return false;
    // A directory asked for with a trailing separator keeps it in its path.
    size_t len = std::strlen(text), path_len = std::strlen(w.path);
    if (len > 1 && text[len - 1] == '/' && path_len > 0 && w.path[path_len - 1] != '/' &&
        path_len + 2 <= sizeof w.path) {
        w.path[path_len] = '/';
        w.path[path_len + 1] = '\0';
    }
    return true;
}

bool walk_link(int dir_fd, const char *dir_path, const char *name, Walked &w) {
    clear(w);
    Budget b{0, 0};
    return follow_link(dir_fd, dir_path, name, false, b, w);
}

void release(Walked &w) {
    if (w.dir_fd >= 0) ::close(w.dir_fd);
    if (w.target_dir_fd >= 0) ::close(w.target_dir_fd);
    w.dir_fd = -1;
    w.target_dir_fd = -1;
}

bool resolve_existing(const char *dos_path, char *out, size_t out_size, struct stat &st) {
    Walked w;
    if (!walk(dos_path, false, w)) return false;
    bool ok = copy_path(w, out, out_size);
    st = w.st;
    release(w);
    return ok;
}

bool resolve_existing(const char *dos_path, char *out, size_t out_size) {
    struct stat st;
    return resolve_existing(dos_path, out, out_size, st);
}

bool resolve_for_create(const char *dos_path, char *out, size_t out_size, struct stat &st,
                        bool &exists) {
    Walked w;
    exists = false;
    if (!walk(dos_path, true, w)) return false;
    bool ok = copy_path(w, out, out_size);
    exists = w.exists;
    if (w.exists) st = w.st;
    release(w);
    return ok;
}

bool resolve_for_create(const char *dos_path, char *out, size_t out_size) {
    struct stat st;
    bool exists;
    return resolve_for_create(dos_path, out, out_size, st, exists);
}

} // namespace posix
} // namespace dos
