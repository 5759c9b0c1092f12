// The DOS directory search (find first / find next) on POSIX. The directory
// is opened once and read as a stream, one entry at a time, so that a search
// over a hundred thousand files holds no list of them. Per entry it costs one
// status call, and one extended-attribute read for an entry that the pattern,
// the type and the caller's date filter leave standing. Every question about
// an entry is asked relative to the open directory, and a deletion of the
// entry just yielded goes to that directory too: a rename of the folder or a
// link swapped in for it during the search changes nothing.
#include "dos/files.h"

#include "dos/fault_seam.h"
#include "dos/posix/attributes.h"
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
    int dfd;                      // its descriptor, for every question about an entry
    unsigned mask;                // the DOS search attributes
    DateFilter wanted;            // the caller's date filter, or null
    void *context;
    char path[PATH_MAX];          // the directory's POSIX path, links replaced
    char pattern[NAME_MAX + 1];   // the pattern's last part

    // The entry yielded last, as it was judged, for remove_found.
    bool found;
    bool found_link;              // a trusted link: judged by what it stands for
    struct stat found_entry;      // the entry's own status
    struct stat found_target;     // what it stands for (the entry itself if no link)
    uint8_t found_attrib;
    uint16_t found_date, found_time;
    char found_name[NAME_MAX + 1];
};

// DOS date and time words of a last-write time, in local time by the
// system's own rules. A time the C library cannot convert lies far outside
// the DOS range: after 1970 it counts as the last DOS day, so that a file
// from the far future stays, before as the first.
void dos_date_time(time_t t, uint16_t &date, uint16_t &time_word) {
    struct tm tm;
    DateTime local{1980, 1, 1, 0, 0, 0};
    if (::localtime_r(&t, &tm))
        local = DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    else if (t > 0)
        local = DateTime{2107, 12, 31, 23, 59, 58};
    pack_date_time(local, date, time_word);
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Nothing about the entry has changed since it was judged: the change time
// moves with every write, chmod, rename and extended-attribute change, so
// the attributes read then still hold.
bool unchanged(const struct stat &a, const struct stat &b) {
    return same_file(a, b) && a.st_mode == b.st_mode && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void end_search(FindRecord &rec) {
    Search *s = static_cast<Search *>(rec.search);
    if (s) {
        ::closedir(s->dir);
        std::free(s);
    }
    rec.search = nullptr;
}

bool fill_record(FindRecord &rec, const char *name, uint16_t date, uint16_t time_word,
                 uint8_t attrib) {
    size_t len = std::strlen(name);
    if (len >= sizeof rec.name) return false;
    std::memcpy(rec.name, name, len + 1);
    rec.date = date;
    rec.time = time_word;
    rec.attrib = attrib;
    return true;
}

// A pattern without '*' or '?' names one entry: it is looked up as any path
// is (exact name first, else regardless of case), not by reading the directory.
bool find_single(const char *pattern, unsigned mask, DateFilter wanted, void *context,
                 FindRecord &rec) {
    posix::Walked w;
    if (!posix::walk(pattern, false, w)) {
        // No descriptor left to look with: a plain regular file of that name
        // in place still counts as found, so that the open that follows fails
        // with its message rather than the file passing unseen. A link is
        // never taken on this road.
        struct stat st;
        char text[PATH_MAX];
        if ((errno != EMFILE && errno != ENFILE) ||
            !posix::dos_to_posix_text(pattern, text, sizeof text) ||
            ::fstatat(AT_FDCWD, text, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return false;
        const char *slash = std::strrchr(text, '/');
        const char *name = slash ? slash + 1 : text;
        uint16_t date, time_word;
        dos_date_time(st.st_mtime, date, time_word);
        uint8_t attrib = name[0] == '.' ? kAttrHidden : 0;
        if (!(st.st_mode & S_IWUSR)) attrib |= kAttrReadOnly;
        return (!wanted || wanted(date, context)) && mask_admits(attrib, mask) &&
               fill_record(rec, name, date, time_word, attrib);
    }
    bool ok = false;
    if (S_ISREG(w.st.st_mode) || S_ISDIR(w.st.st_mode)) {
        uint16_t date, time_word;
        dos_date_time(w.st.st_mtime, date, time_word);
        if (!wanted || wanted(date, context)) {
            uint8_t attrib = posix::dos_attributes_at(w.target_dir_fd, w.target_name, w.name, w.st);
            ok = mask_admits(attrib, mask) && fill_record(rec, w.name, date, time_word, attrib);
        }
    }
    posix::release(w);
    return ok;
}

} // namespace

bool find_first(const char *pattern, unsigned attr_mask, FindRecord &rec) {
    return find_first_dated(pattern, attr_mask, nullptr, nullptr, rec);
}

bool find_first_dated(const char *pattern, unsigned attr_mask, DateFilter wanted,
                      void *context, FindRecord &rec) {
    rec.search = nullptr;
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
    if (!has_wildcard(last)) return find_single(pattern, attr_mask, wanted, context, rec);

    char dir_text[PATH_MAX];
    size_t dir_text_len = static_cast<size_t>(last - pattern);
    if (dir_text_len >= sizeof dir_text) return false;
    std::memcpy(dir_text, pattern, dir_text_len);
    dir_text[dir_text_len] = '\0';

    posix::Walked w;
    if (!posix::walk(dir_text, false, w)) return false;
    int fd = -1;
    if (S_ISDIR(w.st.st_mode)) {
        // The directory judged by the walk, opened from its own parent
        // without following a link: a swap in between gives nothing.
        do fd = ::openat(w.target_dir_fd, w.target_name,
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        struct stat now;
        if (fd >= 0 && (::fstat(fd, &now) != 0 || !same_file(now, w.st))) {
            ::close(fd);
            fd = -1;
        }
    }
    Search *s = fd >= 0 ? static_cast<Search *>(std::malloc(sizeof(Search))) : nullptr;
    if (s) {
        std::memcpy(s->path, w.path, std::strlen(w.path) + 1);
        s->dir = ::fdopendir(fd);
    }
    posix::release(w);
    if (!s || !s->dir) {
        if (fd >= 0) ::close(fd);
        std::free(s);
        return false;
    }
    s->dfd = fd;
    s->mask = attr_mask;
    s->wanted = wanted;
    s->context = context;
    s->found = false;
    std::memcpy(s->pattern, last, name_len + 1);
    rec.search = s;
    return find_next(rec);
}

bool find_next(FindRecord &rec) {
    Search *s = static_cast<Search *>(rec.search);
    if (!s) return false;
    s->found = false;
    size_t cut;
    fault::consult(fault::kFind, cut);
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
        struct stat entry;
        if (::fstatat(s->dfd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A link counts as what it stands for when root or the running user
        // owns it, and as missing otherwise; a dangling one as nothing.
        posix::Walked link;
        bool is_link = S_ISLNK(entry.st_mode);
        if (is_link && !posix::walk_link(s->dfd, s->path, name, link)) continue;
        const struct stat &st = is_link ? link.st : entry;
        bool wanted = S_ISDIR(st.st_mode) ? (s->mask & kAttrDirectory) != 0 : S_ISREG(st.st_mode);
        uint16_t date = 0, time_word = 0;
        if (wanted) {
            dos_date_time(st.st_mtime, date, time_word);
            wanted = !s->wanted || s->wanted(date, s->context);
        }
        uint8_t attrib = 0;
        if (wanted) {
            attrib = is_link ? posix::dos_attributes_at(link.target_dir_fd, link.target_name, name, st)
                             : posix::dos_attributes_at(s->dfd, name, name, st);
            wanted = mask_admits(attrib, s->mask) && fill_record(rec, name, date, time_word, attrib);
        }
        if (wanted) {
            s->found = true;
            s->found_link = is_link;
            s->found_entry = entry;
            s->found_target = st;
            s->found_attrib = attrib;
            s->found_date = date;
            s->found_time = time_word;
            std::memcpy(s->found_name, name, std::strlen(name) + 1);
        }
        if (is_link) posix::release(link);
        if (wanted) return true;
    }
    end_search(rec);
    return false;
}

void find_close(FindRecord &rec) { end_search(rec); }

bool remove_found(FindRecord &rec) {
    Search *s = static_cast<Search *>(rec.search);
    if (!s || !s->found) return false;
    s->found = false;   // one deletion per entry yielded
    size_t cut;
    if (fault::consult(fault::kDelete, cut) == fault::kFail) return false;

    // The same entry of the same directory, asked without following it.
    struct stat entry;
    if (::fstatat(s->dfd, s->found_name, &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(entry, s->found_entry))
        return false;
    const uint8_t refused = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory;
    if (!s->found_link && unchanged(entry, s->found_entry)) {
        // Nothing has touched it since it was judged a moment ago.
        if (s->found_attrib & refused) return false;
    } else {
        // Changed, or a link whose target may have been: judged afresh.
        posix::Walked link;
        if (s->found_link && !posix::walk_link(s->dfd, s->path, s->found_name, link)) return false;
        const struct stat &st = s->found_link ? link.st : entry;
        uint16_t date, time_word;
        dos_date_time(st.st_mtime, date, time_word);
        bool ok = S_ISREG(st.st_mode) && same_file(st, s->found_target) &&
                  date == s->found_date && time_word == s->found_time;
        if (ok) {
            uint8_t attrib = s->found_link
                ? posix::dos_attributes_at(link.target_dir_fd, link.target_name, s->found_name, st)
                : posix::dos_attributes_at(s->dfd, s->found_name, s->found_name, st);
            ok = !(attrib & refused);
        }
        if (s->found_link) posix::release(link);
        if (!ok) return false;
    }
    // The name within the open directory: a link goes, never its target.
    return ::unlinkat(s->dfd, s->found_name, 0) == 0;
}

} // namespace dos
