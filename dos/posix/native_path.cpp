// DOS path text to POSIX paths, and the case-free lookup of the names on the
// way. A tree made by DOS tools holds upper-case names, one made by Unix
// tools lower-case ones; both must answer to the same DOS path.
#include "dos/posix/native_path.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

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

bool qualifies(const char *path, bool must_be_dir, struct stat *st_out) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;   // a dangling link counts as nothing
    if (must_be_dir && !S_ISDIR(st.st_mode)) return false;
    if (st_out) *st_out = st;
    return true;
}

// Looks in directory dir (POSIX text, "" for the current one) for an entry
// equal to name regardless of case, taking the first in byte order that
// qualifies. Writes its name into found (NAME_MAX + 1 bytes).
bool find_name_ignoring_case(const char *dir, const char *name, bool must_be_dir,
                             char *found, struct stat *st_out) {
    DIR *d = ::opendir(*dir ? dir : ".");
    if (!d) return false;
    char dir_path[PATH_MAX];
    size_t dir_len = std::strlen(dir);
    bool have = false;
    while (struct dirent *e = ::readdir(d)) {
        if (!same_name_ignoring_case(e->d_name, name)) continue;
        if (have && std::strcmp(e->d_name, found) >= 0) continue;
        std::memcpy(dir_path, dir, dir_len + 1);
        size_t len = dir_len;
        if (!append_part(dir_path, sizeof dir_path, len, e->d_name, std::strlen(e->d_name)))
            continue;
        struct stat st;
        if (!qualifies(dir_path, must_be_dir, &st)) continue;
        std::strcpy(found, e->d_name);
        if (st_out) *st_out = st;
        have = true;
    }
    ::closedir(d);
    return have;
}

// The common walk of resolve_existing and resolve_for_create.
bool resolve(const char *dos_path, char *out, size_t out_size, bool for_create,
             struct stat *st_out, bool *exists_out) {
    char text[PATH_MAX];
    if (!dos_to_posix_text(dos_path, text, sizeof text)) {
        errno = ENAMETOOLONG;
        return false;
    }
    size_t text_len = std::strlen(text);
    bool trailing_slash = text_len > 1 && text[text_len - 1] == '/';
    bool exists = false;
    if (exists_out) *exists_out = false;

    // Every part present exactly as written: one call, and exact wins anyway.
    struct stat st;
    if (::stat(text, &st) == 0) {
        if (text_len + 1 > out_size) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(out, text, text_len + 1);
        if (st_out) *st_out = st;
        if (exists_out) *exists_out = true;
        return true;
    }

    char built[PATH_MAX];
    size_t built_len = 0;
    built[0] = '\0';
    const char *p = text;
    if (*p == '/') {
        built[built_len++] = '/';
        built[built_len] = '\0';
        ++p;
    }
    while (*p) {
        const char *end = std::strchr(p, '/');
        size_t part_len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        const char *next = end ? end + 1 : p + part_len;
        bool last = *next == '\0';
        char part[NAME_MAX + 1];
        if (part_len > NAME_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(part, p, part_len);
        part[part_len] = '\0';

        size_t before = built_len;
        if (!append_part(built, sizeof built, built_len, part, part_len)) {
            errno = ENAMETOOLONG;
            return false;
        }
        bool must_be_dir = !last || trailing_slash;
        if (qualifies(built, must_be_dir, &st)) {
            if (last) exists = true;
        } else {
            built_len = before;
            built[built_len] = '\0';
            char found[NAME_MAX + 1];
            if (find_name_ignoring_case(built, part, must_be_dir, found, &st)) {
                if (last) exists = true;
                append_part(built, sizeof built, built_len, found, std::strlen(found));
            } else if (last && for_create && !trailing_slash) {
                // A new file keeps the name exactly as the program wrote it.
                append_part(built, sizeof built, built_len, part, part_len);
            } else {
                errno = ENOENT;
                return false;
            }
        }
        p = next;
    }
    if (trailing_slash && !append_part(built, sizeof built, built_len, "", 0)) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (built_len + 1 > out_size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, built, built_len + 1);
    if (exists_out) *exists_out = exists;
    if (st_out && exists) *st_out = st;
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

bool resolve_existing(const char *dos_path, char *out, size_t out_size) {
    return resolve(dos_path, out, out_size, false, nullptr, nullptr);
}

bool resolve_existing(const char *dos_path, char *out, size_t out_size, struct stat &st) {
    return resolve(dos_path, out, out_size, false, &st, nullptr);
}

bool resolve_for_create(const char *dos_path, char *out, size_t out_size) {
    return resolve(dos_path, out, out_size, true, nullptr, nullptr);
}

bool resolve_for_create(const char *dos_path, char *out, size_t out_size, struct stat &st,
                        bool &exists) {
    return resolve(dos_path, out, out_size, true, &st, &exists);
}

} // namespace posix
} // namespace dos
