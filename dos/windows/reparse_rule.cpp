// The link owner rule on Windows: see reparse_rule.h.
#include "dos/windows/reparse_rule.h"

#include <aclapi.h>

#include <cstring>

#include "dos/windows/code_page.h"

namespace dos {
namespace windows {

namespace {

LinkProbe g_probe = nullptr;

// process_user: this process's user SID, read once (owned by a static
// buffer); null when it cannot be read.
PSID process_user()
{
    static BYTE buf[256];
    static const PSID user = [] {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return PSID(nullptr);
        DWORD size = 0;
        const BOOL ok = GetTokenInformation(token, TokenUser, buf, sizeof buf, &size);
        CloseHandle(token);
        return ok ? reinterpret_cast<TOKEN_USER *>(buf)->User.Sid : PSID(nullptr);
    }();
    return user;
}

// open_entry: the entry at PATH itself, never what a link there points
// to; INVALID_HANDLE_VALUE when there is none. READ_CONTROL reads the
// owner; where that is refused, the attributes alone still tell a link.
HANDLE open_entry(const char *path)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS |
                        SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    HANDLE h = CreateFileA(path, READ_CONTROL | FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                           flags, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        h = CreateFileA(path, FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, flags, nullptr);
    return h;
}

// root_length: how much of the full path FULL is its root ("C:\",
// "\\server\share\"), which no one but the system's owner makes; 0 for a
// device or "\\?\" path, which the rule leaves alone.
size_t root_length(const char *full)
{
    if (full[0] != '\0' && full[1] == ':' && (full[2] == '\\' || full[2] == '/'))
        return 3;
    if ((full[0] == '\\' || full[0] == '/') && (full[1] == '\\' || full[1] == '/')) {
        if (full[2] == '.' || full[2] == '?')
            return 0;
        // \\server\share\ : two more parts.
        size_t i = 2;
        for (int part = 0; part < 2; ++part) {
            while (full[i] != '\0' && full[i] != '\\' && full[i] != '/')
                ++i;
            if (full[i] == '\0')
                return 0;
            ++i;
        }
        return i;
    }
    return 0;
}

} // namespace

bool owner_trusted(PSID owner)
{
    if (owner == nullptr || !IsValidSid(owner))
        return false;
    if (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid))
        return true;
    const PSID me = process_user();
    return me != nullptr && EqualSid(owner, me);
}

LinkVerdict link_verdict(HANDLE h)
{
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
        // No tag to read: the attributes still tell a reparse point, which
        // then counts as a link.
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(h, &info))
            return kForeignLink;
        tag.FileAttributes = info.dwFileAttributes;
        tag.ReparseTag = IO_REPARSE_TAG_SYMLINK;
    }
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return kNotALink;
    // Junctions and symbolic links (and the other name surrogates) lead
    // elsewhere; other reparse points are files kept in another form.
    if (!IsReparseTagNameSurrogate(tag.ReparseTag))
        return kNotALink;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &sd) != ERROR_SUCCESS)
        return kForeignLink;
    const bool trusted = owner_trusted(owner);
    LocalFree(sd);
    return trusted ? kTrustedLink : kForeignLink;
}

LinkVerdict entry_verdict(HANDLE h, const char *full_path)
{
    return g_probe != nullptr ? g_probe(h, full_path) : link_verdict(h);
}

bool path_admitted(const char *path)
{
    use_dos_code_page();
    char full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full)
        return false;
    const size_t root = root_length(full);
    if (root == 0)
        return true;
    // Each folder on the way, then the entry itself: "C:\A", "C:\A\B", ...
    for (size_t i = root; i <= n; ++i) {
        if (i < n && full[i] != '\\' && full[i] != '/')
            continue;
        if (i == root)
            continue;
        const char saved = full[i];
        full[i] = '\0';
        HANDLE h = open_entry(full);
        LinkVerdict verdict = kNotALink;
        DWORD error = ERROR_SUCCESS;
        if (h != INVALID_HANDLE_VALUE) {
            verdict = entry_verdict(h, full);
            CloseHandle(h);
        } else {
            error = GetLastError();
        }
        full[i] = saved;
        if (h == INVALID_HANDLE_VALUE) {
            // Nothing more exists on the way to judge. An entry that is
            // there but cannot be looked at (a link whose owner shuts
            // everyone out) is not taken on trust.
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME;
        }
        if (verdict == kForeignLink)
            return false;
    }
    return true;
}

void set_link_probe(LinkProbe probe) { g_probe = probe; }

} // namespace windows
} // namespace dos
