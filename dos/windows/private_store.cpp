// The private folder on Win32: kept under the user's own LOCALAPPDATA,
// whose access list already admits only that user and the administrators.
// Reparse points (links, junctions) are never followed into or read.
#include "dos/private_store.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace dos {

namespace {

// Writes TEXT into WHY, cut to SIZE bytes with its terminator; does nothing when the caller passed
// no buffer or a zero size.
void say_why(char *why, size_t size, const char *text)
{
    if (why != nullptr && size > 0)
        std::snprintf(why, size, "%s", text);
}

// Adds a backslash only between a nonempty FOLDER and NAME when FOLDER does not already end in a
// separator: "C:\s" and "a" give "C:\s\a", "C:\s\" gives the same, and an empty FOLDER gives "a"
// alone.
std::string join(const char *folder, const char *name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    return path + name;
}

// plain_file: a regular file, not a reparse point, not a folder.
bool plain_file(const std::string &path, WIN32_FILE_ATTRIBUTE_DATA &data)
{
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    return (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

} // namespace

// GetEnvironmentVariableA returns 0 when LOCALAPPDATA is unset or empty, and the size it needs
// when the value does not fit, so both mean failure; OUT must then hold the value and its
// terminator.
bool state_home(char *out, size_t size)
{
    char buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return false;
    int m = std::snprintf(out, size, "%s", buf);
    return m > 0 && static_cast<size_t>(m) < size;
}

// Creates each folder on the way in turn, skipping an empty start (a leading separator) and a
// drive prefix such as "C:", then PATH itself. Errors from CreateDirectoryA are ignored because a
// folder that already exists is fine; the attribute check below alone decides.
bool private_folder(const char *path, char *why, size_t why_size)
{
    std::string sofar;
    for (const char *p = path; *p; ++p) {
        if ((*p == '\\' || *p == '/') && !sofar.empty() && sofar.back() != ':')
            CreateDirectoryA(sofar.c_str(), nullptr);
        sofar += *p;
    }
    CreateDirectoryA(path, nullptr);
    DWORD attrs = GetFileAttributesA(path);
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        say_why(why, why_size, "not a folder");
        return false;
    }
    // A junction or symbolic link to a folder has both the folder and reparse-point attributes, so
    // it passes the check above and is refused only here.
    if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        say_why(why, why_size, "a link, not a folder");
        return false;
    }
    return true;
}

// Calls EACH with the name of every plain file whose name is longer than SUFFIX and ends in it,
// ignoring case. Names starting with '.' are skipped, which also hides private_write's ".new-"
// temporary files. An empty folder gives ERROR_FILE_NOT_FOUND and counts as success; any other
// search failure returns false.
bool private_list(const char *folder, const char *suffix,
                  void (*each)(const char *name, void *context), void *context)
{
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(join(folder, "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    const size_t suffix_len = std::strlen(suffix);
    do {
        const size_t len = std::strlen(data.cFileName);
        if (data.cFileName[0] == '.' || len <= suffix_len ||
            (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            _stricmp(data.cFileName + len - suffix_len, suffix) != 0)
            continue;
        each(data.cFileName, context);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return true;
}

// Reads the whole file as a string into BUF. Reading SIZE-1 bytes and then trying one more byte
// detects a file too large for BUF: a file of exactly SIZE-1 bytes succeeds, one of SIZE bytes or
// more gives -1. FILE_FLAG_OPEN_REPARSE_POINT opens a link put in place after the attribute check
// as the link itself, not its target.
long private_read(const char *folder, const char *name, char *buf, size_t size)
{
    const std::string path = join(folder, name);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (size == 0 || !plain_file(path, data))
        return -1;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    DWORD got = 0;
    char extra;
    DWORD more = 0;
    bool ok = ReadFile(h, buf, static_cast<DWORD>(size - 1), &got, nullptr) &&
              ReadFile(h, &extra, 1, &more, nullptr) && more == 0;
    CloseHandle(h);
    if (!ok)
        return -1;
    buf[got] = '\0';
    return static_cast<long>(got);
}

// The temporary name is built from the process id and the current time. CREATE_NEW fails rather
// than reuse an existing file. The data is flushed before the rename replaces NAME, so NAME holds
// either the old contents or the complete new ones; any failure deletes the temporary file.
bool private_write(const char *folder, const char *name, const char *bytes, size_t n)
{
    char temp[64];
    std::snprintf(temp, sizeof temp, ".new-%lu-%ld", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<long>(std::time(nullptr)));
    const std::string temp_path = join(folder, temp);
    HANDLE h = CreateFileA(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes, static_cast<DWORD>(n), &written, nullptr) && written == n &&
              FlushFileBuffers(h);
    CloseHandle(h);
    ok = ok && MoveFileExA(temp_path.c_str(), join(folder, name).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
        DeleteFileA(temp_path.c_str());
    return ok;
}

bool private_rename(const char *folder, const char *from, const char *to)
{
    // Without MOVEFILE_REPLACE_EXISTING it never replaces TO, and of two
    // processes only one finds FROM.
    return MoveFileExA(join(folder, from).c_str(), join(folder, to).c_str(), 0) != 0;
}

bool private_remove(const char *folder, const char *name)
{
    return DeleteFileA(join(folder, name).c_str()) != 0;
}

// Returns -1 when NAME is missing or not a plain file, otherwise the seconds since its last write
// by the system clock.
int64_t private_age(const char *folder, const char *name)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!plain_file(join(folder, name), data))
        return -1;
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    // 100 ns units since 1601 to seconds since 1970.
    const int64_t written = static_cast<int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL;
    return static_cast<int64_t>(std::time(nullptr)) - written;
}

} // namespace dos
