// Opening a caller's document once and judging the open file.
#include "adapters/posix/document_open.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/posix/native_path.h"

namespace adapter {

namespace {

// real_path_of: what the kernel knows as the open file's path. Asked of the
// descriptor, so a name swapped after the open changes nothing.
bool real_path_of(int fd, char *out, size_t size)
{
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(proc, out, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1 || out[0] != '/')
        return false;
    out[n] = '\0';
    return true;
}

// in_allowed_folders: PATH lies in one of the folders of LIST (':'
// separated). Entries that are not absolute or do not exist admit nothing;
// the sysop's own links in an entry are resolved.
bool in_allowed_folders(const char *path, const std::string &list)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty() || entry[0] != '/')
            continue;
        char real[PATH_MAX];
        if (!::realpath(entry.c_str(), real))
            continue;
        if (inside_folder(path, real))
            return true;
    }
    return false;
}

} // namespace

bool inside_folder(const char *path, const char *folder)
{
    const size_t n = std::strlen(folder);
    if (n == 1 && folder[0] == '/')
        return path[0] == '/';
    if (std::strncmp(path, folder, n) != 0)
        return false;
    return path[n] == '\0' || path[n] == '/';
}

OpenVerdict open_named_file(const char *dos_path, FileKind kind, int &fd, char *real_path,
                            size_t real_path_size, std::string &entry_name,
                            std::string &walked_path)
{
    fd = -1;
    const bool check_folders = kind == kCallersDocument;
    const char *dirs = std::getenv("FAX_DOCUMENT_DIRS");
    if (check_folders && (!dirs || !*dirs))
        return kNoFoldersSet;

    dos::posix::Walked w;
    if (!dos::posix::walk(dos_path, false, w))
        return kMissing;
    if (!w.exists || !S_ISREG(w.st.st_mode)) {
        dos::posix::release(w);
        return kMissing;
    }
    // The entry the walk judged, opened without following anything: a link
    // swapped in since then fails here. Non-blocking, so a FIFO swapped in
    // never holds us.
    const int opened = ::openat(w.target_dir_fd, w.target_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const struct stat judged = w.st;
    entry_name = w.name;
    walked_path = w.path[0] == '/' ? w.path : std::string("./") + w.path;
    dos::posix::release(w);
    if (opened < 0)
        return kMissing;
    struct stat st;
    if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != judged.st_dev ||
        st.st_ino != judged.st_ino) {
        ::close(opened);
        return kMissing;
    }
    OpenVerdict verdict = kOpened;
    if (st.st_nlink > 1)
        verdict = kSeveralNames;
    else if (kind == kOurOwnFile && st.st_uid != 0 && st.st_uid != ::geteuid())
        verdict = kNotOurs;
    if (verdict != kOpened) {
        ::close(opened);
        return verdict;
    }
    real_path[0] = '\0';
    if (check_folders && std::strcmp(dirs, "ANY") != 0) {
        if (!real_path_of(opened, real_path, real_path_size)) {
            ::close(opened);
            return kCannotJudge;
        }
        if (!in_allowed_folders(real_path, dirs)) {
            ::close(opened);
            return kOutsideFolders;
        }
    }
    if (st.st_size > kMaxDocumentBytes) {
        ::close(opened);
        return kTooLarge;
    }
    // Reads block as usual from here on.
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    fd = opened;
    return kOpened;
}

const char *verdict_text(OpenVerdict verdict)
{
    switch (verdict) {
    case kOpened: return "";
    case kMissing: return "no such file";
    case kNoFoldersSet:
        return "FAX_DOCUMENT_DIRS is not set, so no document is taken (set it to the folders "
               "callers' documents lie in, or to ANY)";
    case kOutsideFolders: return "it lies outside FAX_DOCUMENT_DIRS";
    case kTooLarge: return "it is larger than 64 MiB";
    case kSeveralNames: return "it has more than one name (a hard link)";
    case kNotOurs: return "it belongs to another user";
    case kCannotJudge: return "its real path cannot be learned (/proc is not mounted)";
    }
    return "";
}

} // namespace adapter
