// The DOS directory search (find first / find next) on POSIX. The directory
// is read as a stream, one entry at a time, so that a search over a hundred
// thousand files holds no list of them; per entry it costs at most one status
// call and one extended-attribute read, and entries that the pattern or the
// mask rule out early cost none.
#include "dos/files.h"

#include "dos/posix/attributes.h"
#include "dos/posix/last_found.h"
#include "dos/posix/native_path.h"
#include "dos/search_rules.h"
#include "dos/wildcard.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

namespace {

// What a search keeps between calls.
struct Search {
    DIR *dir;                     // the directory, read as a stream
    unsigned mask;                // the DOS search attributes
    size_t dir_len;               // length of path's directory part, '/' included
    char path[PATH_MAX];          // the directory's POSIX path; entry names go after it
    size_t text_len;              // length of text, '/' included ("" for the current directory)
    char text[PATH_MAX];          // the directory as its DOS path turns into POSIX text
    char pattern[NAME_MAX + 1];   // the pattern's last part
};

// The last entry yielded, for a delete that follows at once.
struct LastFound {
    bool valid;
    uint8_t attrib;
    char text[PATH_MAX];          // directory text and name
    char native[PATH_MAX];        // the resolved path that the search used
};
LastFound g_last_found;

void remember_last_found(const Search &s, const char *name, size_t name_len, uint8_t attrib) {
    g_last_found.valid = false;
    if (s.text_len + name_len + 1 > sizeof g_last_found.text ||
        s.dir_len + name_len + 1 > sizeof g_last_found.native)
        return;
    std::memcpy(g_last_found.text, s.text, s.text_len);
    std::memcpy(g_last_found.text + s.text_len, name, name_len + 1);
    std::memcpy(g_last_found.native, s.path, s.dir_len);
    std::memcpy(g_last_found.native + s.dir_len, name, name_len + 1);
    g_last_found.attrib = attrib;
    g_last_found.valid = true;
}

// DOS date and time words of a last-write time, in local time by the
// system's own rules.
void dos_date_time(time_t t, uint16_t &date, uint16_t &time_word) {
    struct tm tm;
    DateTime local{1980, 1, 1, 0, 0, 0};
    if (::localtime_r(&t, &tm))
        local = DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    pack_date_time(local, date, time_word);
}

bool fill_record(FindRecord &rec, const char *name, const struct stat &st, uint8_t attrib) {
    size_t len = std::strlen(name);
    if (len >= sizeof rec.name) return false;
    std::memcpy(rec.name, name, len + 1);
    dos_date_time(st.st_mtime, rec.date, rec.time);
    rec.attrib = attrib;
    return true;
}

void end_search(FindRecord &rec) {
    g_last_found.valid = false;
    Search *s = static_cast<Search *>(rec.search);
    if (s) {
        ::closedir(s->dir);
        std::free(s);
    }
    rec.search = nullptr;
}

// A pattern without '*' or '?' names one entry: it is looked up as any path
// is (exact name first, else regardless of case), not by reading the directory.
bool find_single(const char *pattern, unsigned mask, FindRecord &rec) {
    char native[PATH_MAX];
    struct stat st;
    if (!posix::resolve_existing(pattern, native, sizeof native, st)) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    size_t len = std::strlen(native);
    while (len > 1 && native[len - 1] == '/') native[--len] = '\0';
    const char *slash = std::strrchr(native, '/');
    const char *name = slash && slash[1] ? slash + 1 : native;
    uint8_t attrib = posix::dos_attributes(native, name, st);
    if (!mask_admits(attrib, mask)) return false;
    return fill_record(rec, name, st, attrib);
}

} // namespace

bool find_first(const char *pattern, unsigned attr_mask, FindRecord &rec) {
    rec.search = nullptr;
    g_last_found.valid = false;
    ::tzset();   // the dates follow the time zone in force now

    // Split the pattern after its last separator (or after a bare drive).
    const char *last = pattern;
    for (const char *c = pattern; *c; ++c)
        if (*c == '\\' || *c == '/') last = c + 1;
    if (last == pattern && ((pattern[0] >= 'A' && pattern[0] <= 'Z') ||
                            (pattern[0] >= 'a' && pattern[0] <= 'z')) && pattern[1] == ':')
        last = pattern + 2;
    size_t name_len = std::strlen(last);
    if (name_len == 0 || name_len > NAME_MAX) return false;
    if (!has_wildcard(last)) return find_single(pattern, attr_mask, rec);

    char dir_text[PATH_MAX];
    size_t dir_text_len = static_cast<size_t>(last - pattern);
    if (dir_text_len >= sizeof dir_text) return false;
    std::memcpy(dir_text, pattern, dir_text_len);
    dir_text[dir_text_len] = '\0';

    Search *s = static_cast<Search *>(std::malloc(sizeof(Search)));
    if (!s) return false;
    struct stat st;
    if (!posix::resolve_existing(dir_text, s->path, sizeof s->path, st) || !S_ISDIR(st.st_mode)) {
        std::free(s);
        return false;
    }
    s->dir_len = std::strlen(s->path);
    if (s->path[s->dir_len - 1] != '/') {
        if (s->dir_len + 2 > sizeof s->path) {
            std::free(s);
            return false;
        }
        s->path[s->dir_len++] = '/';
        s->path[s->dir_len] = '\0';
    }
    int fd;
    do fd = ::open(s->path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 || !(s->dir = ::fdopendir(fd))) {
        if (fd >= 0) ::close(fd);
        std::free(s);
        return false;
    }
    // The directory's text, as a delete of one of its files will spell it.
    if (!posix::dos_to_posix_text(dir_text, s->text, sizeof s->text)) {
        s->text[0] = '\0';
        s->text_len = 0;
    } else if (std::strcmp(s->text, ".") == 0) {
        s->text[0] = '\0';
        s->text_len = 0;
    } else {
        s->text_len = std::strlen(s->text);
        if (s->text[s->text_len - 1] != '/' && s->text_len + 2 <= sizeof s->text) {
            s->text[s->text_len++] = '/';
            s->text[s->text_len] = '\0';
        }
    }
    s->mask = attr_mask;
    std::memcpy(s->pattern, last, name_len + 1);
    rec.search = s;
    return find_next(rec);
}

bool find_next(FindRecord &rec) {
    Search *s = static_cast<Search *>(rec.search);
    g_last_found.valid = false;
    if (!s) return false;
    int dfd = ::dirfd(s->dir);
    while (struct dirent *e = ::readdir(s->dir)) {
        const char *name = e->d_name;
        // The directory's own entries are never files.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (!wildcard_match(s->pattern, name)) continue;
        // A leading dot is hidden whatever else the file says.
        if (name[0] == '.' && !(s->mask & kAttrHidden)) continue;
        switch (e->d_type) {
        case DT_DIR:
            if (!(s->mask & kAttrDirectory)) continue;
            break;
        case DT_REG: case DT_LNK: case DT_UNKNOWN:
            break;
        default:   // FIFOs, devices and sockets are never DOS files
            continue;
        }
        struct stat st;
        // Follows a symbolic link: it counts as its target, a dangling one as nothing.
        if (::fstatat(dfd, name, &st, 0) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (!(s->mask & kAttrDirectory)) continue;
        } else if (!S_ISREG(st.st_mode)) {
            continue;
        }
        size_t len = std::strlen(name);
        if (s->dir_len + len + 1 > sizeof s->path) continue;
        std::memcpy(s->path + s->dir_len, name, len + 1);
        uint8_t attrib = posix::dos_attributes(s->path, name, st);
        s->path[s->dir_len] = '\0';
        if (!mask_admits(attrib, s->mask)) continue;
        if (fill_record(rec, name, st, attrib)) {
            remember_last_found(*s, name, len, attrib);
            return true;
        }
    }
    end_search(rec);
    return false;
}

void find_close(FindRecord &rec) { end_search(rec); }

namespace posix {

bool take_last_found(const char *posix_text, char *native, size_t native_size, uint8_t &attrib) {
    if (!g_last_found.valid) return false;
    g_last_found.valid = false;
    if (std::strcmp(posix_text, g_last_found.text) != 0) return false;
    size_t len = std::strlen(g_last_found.native);
    if (len + 1 > native_size) return false;
    std::memcpy(native, g_last_found.native, len + 1);
    attrib = g_last_found.attrib;
    return true;
}

} // namespace posix

} // namespace dos
