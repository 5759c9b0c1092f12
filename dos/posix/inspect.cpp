// Looking at the system on POSIX: the DOS path resolved as the file services
// resolve it, then asked about with stat and access, never opened for
// writing. "Writable" and "runnable" are this user's rights (access() uses
// the real user, which is the one running us), with the DOS read-only
// attribute applied on top as the file services apply it, root included.
#include "dos/inspect.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "dos/posix/attributes.h"
#include "dos/posix/native_path.h"

namespace dos {

namespace {

// Makes a relative POSIX path absolute against the current directory, and
// resolves "." and ".." in the text, as DOS resolves them.
bool make_absolute(const char *path, char *out, size_t size)
{
    std::string whole;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return false;
        whole = cwd;
        whole += '/';
    }
    whole += path;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= whole.size()) {
        size_t end = whole.find('/', start);
        if (end == std::string::npos)
            end = whole.size();
        const std::string part = whole.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string &part : parts)
        result += "/" + part;
    if (result.empty())
        result = "/";
    if (result.size() >= size)
        return false;
    std::strcpy(out, result.c_str());
    return true;
}

} // namespace

EntryInfo look_at(const char *dos_path)
{
    EntryInfo info = {kEntryMissing, false, false, false};
    char native[PATH_MAX];
    struct stat st;
    if (dos_path == nullptr || !posix::resolve_existing(dos_path, native, sizeof native, st))
        return info;
    if (S_ISDIR(st.st_mode)) {
        info.kind = kEntryFolder;
        info.writable = ::access(native, W_OK | X_OK) == 0;
        return info;
    }
    if (!S_ISREG(st.st_mode)) {
        info.kind = kEntryOther;
        return info;
    }
    info.kind = kEntryFile;
    info.read_only = posix::is_read_only(native, st);
    info.writable = !info.read_only && ::access(native, W_OK) == 0;
    info.runnable = ::access(native, X_OK) == 0;
    return info;
}

bool native_path(const char *dos_path, char *out, size_t size)
{
    char native[PATH_MAX];
    if (dos_path == nullptr)
        return false;
    // The existing entry as the lookup finds it (letter case included);
    // failing that, the text as the translation gives it.
    if (!posix::resolve_existing(dos_path, native, sizeof native) &&
        !posix::dos_to_posix_text(dos_path, native, sizeof native))
        return false;
    if (!make_absolute(native, out, size))
        return false;
    // The DOS text's trailing backslash marks a folder; keep it visible.
    const size_t len = std::strlen(dos_path);
    const size_t olen = std::strlen(out);
    if (len > 0 && (dos_path[len - 1] == '\\' || dos_path[len - 1] == '/') && olen > 0 &&
        out[olen - 1] != '/') {
        if (olen + 1 >= size)
            return false;
        out[olen] = '/';
        out[olen + 1] = '\0';
    }
    return true;
}

bool current_directory(char *out, size_t size)
{
    return ::getcwd(out, size) != nullptr;
}

long process_id()
{
    return static_cast<long>(::getpid());
}

} // namespace dos
