// A converted file put in place: see new_file.h.
#include "adapters/windows/new_file.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <vector>

namespace adapter {

void (*g_after_create)(const char *temp_name) = nullptr;

namespace {

// random_name: ".vfx" and 16 random hexadecimal digits, ".tmp": a name no
// one in the folder can guess ahead.
bool random_name(std::string &name)
{
    unsigned char r[8];
    if (BCryptGenRandom(nullptr, r, sizeof r, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return false;
    char text[40];
    std::snprintf(text, sizeof text, ".vfx%02x%02x%02x%02x%02x%02x%02x%02x.tmp", r[0], r[1], r[2], r[3],
                  r[4], r[5], r[6], r[7]);
    name = text;
    return true;
}

// remove_open: deletes the file open as H (with DELETE access) by its
// handle, never by a name.
void remove_open(HANDLE h)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}

// rename_open: renames the file open as H to NAME in its own folder,
// replacing what stands under NAME.
bool rename_open(HANDLE h, const std::string &name)
{
    const int wide = MultiByteToWideChar(CP_OEMCP, 0, name.c_str(), -1, nullptr, 0);
    if (wide <= 1)
        return false;
    std::vector<unsigned char> buf(sizeof(FILE_RENAME_INFO) + static_cast<size_t>(wide) * sizeof(WCHAR));
    FILE_RENAME_INFO *info = reinterpret_cast<FILE_RENAME_INFO *>(buf.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    MultiByteToWideChar(CP_OEMCP, 0, name.c_str(), -1, info->FileName, wide);
    info->FileNameLength = static_cast<DWORD>((wide - 1) * sizeof(WCHAR));
    return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buf.size())) != 0;
}

} // namespace

bool put_new_file(const std::string &output, const std::string &bytes, std::string &why)
{
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    // A clash of random names is all but impossible; a few tries cover it.
    for (int attempt = 0; attempt < 8 && h == INVALID_HANDLE_VALUE; ++attempt) {
        if (!random_name(temp)) {
            why = "no random name for a temporary file";
            return false;
        }
        // No sharing: no one else opens, renames or deletes it while it is ours.
        h = CreateFileA(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        why = "cannot make a temporary file in the current folder";
        return false;
    }
    if (g_after_create != nullptr)
        g_after_create(temp.c_str());
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    if (!ok || !rename_open(h, output)) {
        why = ok ? "cannot put the file in place" : "cannot write the temporary file";
        remove_open(h);
        CloseHandle(h);
        return false;
    }
    CloseHandle(h);
    return true;
}

} // namespace adapter
