// Looking at the system on Win32: the DOS path goes to the system as it is,
// and its attributes answer. Windows keeps the read-only attribute itself;
// the rights of this user beyond it (ACLs) are left to the open that a run
// makes, so a folder counts as writable and a file as runnable when present.
#include "dos/inspect.h"

#include <windows.h>

#include <cstring>

#include "dos/windows/code_page.h"
#include "dos/windows/reparse_rule.h"

namespace dos {

EntryInfo look_at(const char *dos_path)
{
    windows::use_dos_code_page();
    EntryInfo info = {kEntryMissing, false, false, false};
    if (dos_path == nullptr || !windows::path_admitted(dos_path))
        return info;
    const DWORD attr = GetFileAttributesA(dos_path);
    if (attr == INVALID_FILE_ATTRIBUTES)
        return info;
    if (attr & FILE_ATTRIBUTE_DIRECTORY) {
        info.kind = kEntryFolder;
        info.writable = true;
        return info;
    }
    if (attr & FILE_ATTRIBUTE_DEVICE) {
        info.kind = kEntryOther;
        return info;
    }
    info.kind = kEntryFile;
    info.read_only = (attr & FILE_ATTRIBUTE_READONLY) != 0;
    info.writable = !info.read_only;
    info.runnable = true;
    return info;
}

bool native_path(const char *dos_path, char *out, size_t size)
{
    windows::use_dos_code_page();
    if (dos_path == nullptr)
        return false;
    const DWORD n = GetFullPathNameA(dos_path, static_cast<DWORD>(size), out, nullptr);
    return n > 0 && n < size;
}

bool current_directory(char *out, size_t size)
{
    windows::use_dos_code_page();
    const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), out);
    return n > 0 && n < size;
}

long process_id()
{
    return static_cast<long>(GetCurrentProcessId());
}

} // namespace dos
