// Reading the document: see caller_document.h.
#include "adapters/windows/caller_document.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "adapters/windows/adapter_log.h"
#include "adapters/windows/fax_rules.h"
#include "dos/windows/reparse_rule.h"

namespace adapter {

namespace {

// The documented word of FAX_DOCUMENT_DIRS that admits every readable file.
const char kAnyDocument[] = "ANY";

// The flags of every open of a path a caller may have named: no named
// pipe server a caller points at may act as the node's user.
const DWORD kOpenFlags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// final_path: where the open file or folder H really lies, every link
// resolved, in capitals (Windows names have no letter case), without the
// "\\?\" prefix and without a trailing '\' (but a root's).
bool final_path(HANDLE h, std::string &out)
{
    char buf[4 * MAX_PATH];
    const DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= sizeof buf)
        return false;
    out.assign(buf, n);
    if (out.compare(0, 8, "\\\\?\\UNC\\") == 0)
        out = "\\\\" + out.substr(8);
    else if (out.compare(0, 4, "\\\\?\\") == 0)
        out.erase(0, 4);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    while (out.size() > 3 && out.back() == '\\')
        out.pop_back();
    return true;
}

// folder_path: the final path of the folder at PATH; false when it cannot
// be opened.
bool folder_path(const char *path, std::string &out)
{
    HANDLE d = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | kOpenFlags, nullptr);
    if (d == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = final_path(d, out);
    CloseHandle(d);
    return ok;
}

// below: whether REAL (a final path) lies inside the folder ROOT (another)
// or below it.
bool below(const std::string &real, std::string root)
{
    if (root.back() != '\\')
        root += '\\';
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0;
}

// inside_document_dirs: whether the open document H lies, links resolved,
// in one of the folders DIRS names (absolute, separated by ';').
bool inside_document_dirs(HANDLE h, const std::string &dirs)
{
    std::string real;
    if (!final_path(h, real))
        return false;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(';', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        const bool absolute = (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) ||
                              dir.compare(0, 2, "\\\\") == 0;
        if (!absolute || dir.find_first_of("*?[") != std::string::npos)
            continue;
        std::string root;
        if (folder_path(dir.c_str(), root) && below(real, root))
            return true;
    }
    return false;
}

// in_current_folder: whether the open file H lies, links resolved, in the
// current folder itself.
bool in_current_folder(HANDLE h)
{
    std::string real, here;
    if (!final_path(h, real) || !folder_path(".", here))
        return false;
    return below(real, here) && real.find('\\', here.size() + 1) == std::string::npos;
}

bool refuse(const char *program, const char *document, const std::string &why)
{
    log_line(program, "refused: document " + quoted(document) + ": " + why);
    return false;
}

} // namespace

bool read_document(const char *program, const char *document, std::string &bytes, bool callers)
{
    const char *refusal = path_refusal(document);
    if (refusal != nullptr)
        return refuse(program, document, refusal);
    const char *dirs = std::getenv("FAX_DOCUMENT_DIRS");
    const bool any = dirs != nullptr && std::strcmp(dirs, kAnyDocument) == 0;
    if (callers && (dirs == nullptr || dirs[0] == '\0'))
        return refuse(program, document,
                      "FAX_DOCUMENT_DIRS is not set: set it to the folders callers' documents may "
                      "lie in, or to ANY");
    // The list's paths are DOS bytes: the file functions take them in the
    // DOS code page, as FAXPOST's own do.
    SetFileApisToOEM();
    if (!dos::windows::path_admitted(document))
        return refuse(program, document, "another user's junction or symbolic link lies on its way");
    HANDLE h = CreateFileA(document, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | kOpenFlags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // The file actually open is judged, so no link swapped in afterwards
    // changes what is sent.
    const char *why = nullptr;
    if (GetFileType(h) != FILE_TYPE_DISK)
        why = "it is no file";
    else if (callers && !any && !inside_document_dirs(h, dirs))
        why = "it lies outside FAX_DOCUMENT_DIRS";
    else if (!callers && !in_current_folder(h))
        why = "it does not lie in the current folder";
    if (why != nullptr) {
        CloseHandle(h);
        return refuse(program, document, why);
    }
    bytes.clear();
    char buf[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0) && got > 0)
        bytes.append(buf, got);
    CloseHandle(h);
    return ok;
}

} // namespace adapter
