// DOS file services on Win32. Windows is DOS's heir: drive letters, '\' and
// '/', "." and "..", names without letter case, read-only/hidden/system
// attributes and deny-none sharing are all native, so the DOS path text goes
// to the "A" functions as it is and the system applies DOS's own rules.
// Handles are small integers, as under DOS, each standing for a Win32 HANDLE.
#include "dos/files.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>

#include "dos/fault_seam.h"
#include "dos/search_rules.h"
#include "dos/windows/code_page.h"
#include "dos/windows/reparse_rule.h"
#include "dos/windows/time_of_day.h"
#include "dos/windows/wine_host.h"

namespace dos {

namespace {

// DOS gives a program 20 handles by default, five of them taken by the
// standard devices; the first file handle is 5 there, and here too, so a
// stray close of 0..4 can never hit a file.
enum { kFirstHandle = 5, kMaxFiles = 32 };

HANDLE g_files[kMaxFiles];

int handle_for(HANDLE h)
{
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    for (int i = 0; i < kMaxFiles; ++i) {
        if (g_files[i] == nullptr) {
            g_files[i] = h;
            return kFirstHandle + i;
        }
    }
    CloseHandle(h);
    return -1;
}

HANDLE win_handle(int handle)
{
    const int i = handle - kFirstHandle;
    if (i < 0 || i >= kMaxFiles)
        return nullptr;
    return g_files[i];
}

// win_open: CreateFileA with DOS path bytes read in the DOS code page. A
// directory never opens: without FILE_FLAG_BACKUP_SEMANTICS the system
// refuses it.
HANDLE win_open(const char *path, DWORD access, DWORD share, DWORD disposition)
{
    size_t cut = 0;
    if (fault::consult(fault::kOpen, cut) == fault::kFail)
        return INVALID_HANDLE_VALUE;
    windows::use_dos_code_page();
    // Another user's junction or symbolic link on the way counts as missing.
    if (!windows::path_admitted(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The file itself is judged on the entry opened, so that no link put
    // in its place after the check above is followed: a link opens as
    // itself here (READ_CONTROL reads its owner), and only a trusted one
    // is opened again, followed.
    HANDLE h = CreateFileA(path, access | READ_CONTROL, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        h = CreateFileA(path, access, share, nullptr, disposition,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    switch (windows::entry_verdict(h, path)) {
    case windows::kNotALink:
        return h;
    case windows::kTrustedLink:
        CloseHandle(h);
        return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    case windows::kForeignLink:
        break;
    }
    CloseHandle(h);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

uint8_t dos_attributes(DWORD a)
{
    uint8_t out = 0;
    if (a & FILE_ATTRIBUTE_READONLY)  out |= kAttrReadOnly;
    if (a & FILE_ATTRIBUTE_HIDDEN)    out |= kAttrHidden;
    if (a & FILE_ATTRIBUTE_SYSTEM)    out |= kAttrSystem;
    if (a & FILE_ATTRIBUTE_DIRECTORY) out |= kAttrDirectory;
    if (a & FILE_ATTRIBUTE_ARCHIVE)   out |= kAttrArchive;
    return out;
}

// dos_date_time: the DOS date and time words of a last-write time (UTC).
void dos_date_time(const FILETIME &ft, uint16_t &date, uint16_t &time_word)
{
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 100-ns units since 1601-01-01 to whole seconds since 1970-01-01.
    const long long seconds =
        static_cast<long long>(u.QuadPart / 10000000ULL) - 11644473600LL;
    windows::dos_date_time_of(seconds, date, time_word);
}

void fill_record(const WIN32_FIND_DATAA &fd, FindRecord &rec)
{
    const size_t n = std::strlen(fd.cFileName);
    const size_t keep = n < sizeof rec.name ? n : sizeof rec.name - 1;
    std::memcpy(rec.name, fd.cFileName, keep);
    rec.name[keep] = '\0';
    dos_date_time(fd.ftLastWriteTime, rec.date, rec.time);
    rec.attrib = dos_attributes(fd.dwFileAttributes);
}

// spellable: whether a Windows path can name NAME. On a Unix file system
// under Wine a directory may hold names with '\', ':', '*' or '?' inside,
// or with a trailing dot or blank that a Windows path drops; joined to a
// folder, such a name would name another file, even one outside the
// folder. The search never yields them.
bool spellable(const char *name)
{
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return true;
    if (name[0] == '\0' || std::strpbrk(name, "\\/:*?\"<>|") != nullptr)
        return false;
    const char last = name[std::strlen(name) - 1];
    return last != '.' && last != ' ';
}

// dir_part: the folder part of a DOS path (up to and without its last
// separator; the separator stays for a root, "X:" stays for a bare drive),
// "." when there is none. NAME points at the last part. False when the
// folder text does not fit.
bool dir_part(const char *path, char *dir, size_t dir_size, const char *&name)
{
    const char *last = path;
    for (const char *c = path; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/')
            last = c + 1;
    if (last == path && path[0] != '\0' && path[1] == ':')
        last = path + 2;
    name = last;
    size_t len = static_cast<size_t>(last - path);
    if (len == 0) {
        dir[0] = '.';
        dir[1] = '\0';
        return dir_size >= 2;
    }
    // Keep the separator of a root ("\", "C:\") or a bare drive ("C:").
    const bool root = len == 1 || (len == 3 && path[1] == ':') || (len == 2 && path[1] == ':');
    if (!root && (path[len - 1] == '\\' || path[len - 1] == '/'))
        --len;
    if (len + 1 > dir_size)
        return false;
    std::memcpy(dir, path, len);
    dir[len] = '\0';
    return true;
}

HANDLE open_dir(const char *dir)
{
    return CreateFileA(dir, FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// nt_remove_entry: on Windows itself, deletes the entry NAME of the folder
// open as DIR through a handle opened on that entry relative to DIR: no
// path is walked again. FILE_OPEN_REPARSE_POINT opens a link itself, so a
// link is removed and never its target. The checks are made on that same
// handle right before the deletion.
bool nt_remove_entry(HANDLE dir, const char *name, const windows::EntryRule &rule)
{
    using NtCreateFileFn = NTSTATUS(NTAPI *)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                             PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG,
                                             ULONG, ULONG, PVOID, ULONG);
    static const auto nt_create_file = reinterpret_cast<NtCreateFileFn>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtCreateFile")));
    if (nt_create_file == nullptr)
        return false;
    WCHAR wide[MAX_PATH];
    const int n = MultiByteToWideChar(CP_OEMCP, 0, name, -1, wide, MAX_PATH);
    if (n <= 1)
        return false;
    UNICODE_STRING uname;
    uname.Buffer = wide;
    uname.Length = static_cast<USHORT>((n - 1) * sizeof(WCHAR));
    uname.MaximumLength = static_cast<USHORT>(n * sizeof(WCHAR));
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &uname, 0, dir, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE h = nullptr;
    const ULONG kFileOpen = 1, kNonDirectory = 0x40, kSynchronousIo = 0x20,
                kOpenReparsePoint = 0x00200000;
    if (nt_create_file(&h, DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE, &oa, &io, nullptr, 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kFileOpen,
                       kNonDirectory | kSynchronousIo | kOpenReparsePoint, nullptr, 0) != 0)
        return false;
    FILE_BASIC_INFO info;
    // Another user's link in the folder counts as missing: it stays.
    bool keep = !GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) ||
                windows::entry_verdict(h, name) == windows::kForeignLink;
    if (!keep) {
        DWORD refused = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
        if (rule.ordinary_only)
            refused |= FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        keep = (info.FileAttributes & refused) != 0;
    }
    if (!keep && rule.check_date) {
        FILETIME ft;
        ft.dwLowDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart & 0xFFFFFFFF);
        ft.dwHighDateTime = static_cast<DWORD>(info.LastWriteTime.QuadPart >> 32);
        uint16_t date = 0, time_word = 0;
        dos_date_time(ft, date, time_word);
        keep = date != rule.date || time_word != rule.time;
    }
    bool removed = false;
    if (!keep) {
        FILE_DISPOSITION_INFO disposition;
        disposition.DeleteFile = TRUE;
        removed = SetFileInformationByHandle(h, FileDispositionInfo, &disposition,
                                             sizeof disposition) != 0;
    }
    CloseHandle(h);
    return removed;
}

// remove_entry: deletes exactly the entry NAME of the folder open as DIR
// (DIR_TEXT its DOS path), under RULE: through the Linux kernel under Wine,
// where Wine would delete a link's target, else through Windows.
bool remove_entry(HANDLE dir, const char *dir_text, const char *name,
                  const windows::EntryRule &rule)
{
    switch (windows::wine_remove_entry(dir, dir_text, name, rule)) {
    case windows::kYes: return true;
    case windows::kNo: return false;
    case windows::kNotWine: break;
    }
    return nt_remove_entry(dir, name, rule);
}

// write_refused: a file just opened for writing that DOS would have refused
// (under Wine, where Wine does not tell: read-only by user.DOSATTRIB or by
// the owner write bit for root, or not a regular file). Closes it then.
bool write_refused(HANDLE h)
{
    if (h == INVALID_HANDLE_VALUE || windows::wine_refuses_write(h) != windows::kYes)
        return false;
    CloseHandle(h);
    return true;
}

// The open search: its mask and date filter, the folder it reads, open for
// the deletion of an entry just found, and that entry as it was judged.
struct Search {
    HANDLE find;
    unsigned attr_mask;
    HANDLE dir;
    char dir_text[MAX_PATH];
    DateFilter wanted;
    void *context;
    bool found;
    uint16_t found_date, found_time;
    char found_name[MAX_PATH];
};

// next_wanted: from the entry in FD on, the first one the mask and the date
// filter let through and a Windows path can spell.
bool next_wanted(Search *s, WIN32_FIND_DATAA &fd, FindRecord &rec)
{
    for (;;) {
        if (spellable(fd.cFileName) &&
            mask_admits(dos_attributes(fd.dwFileAttributes), s->attr_mask)) {
            uint16_t date, time_word;
            dos_date_time(fd.ftLastWriteTime, date, time_word);
            if (!s->wanted || s->wanted(date, s->context)) {
                fill_record(fd, rec);
                std::strcpy(s->found_name, fd.cFileName);
                s->found_date = rec.date;
                s->found_time = rec.time;
                s->found = true;
                return true;
            }
        }
        if (!FindNextFileA(s->find, &fd))
            return false;
    }
}

void end_search(FindRecord &rec)
{
    Search *s = static_cast<Search *>(rec.search);
    if (s != nullptr) {
        FindClose(s->find);
        if (s->dir != INVALID_HANDLE_VALUE)
            CloseHandle(s->dir);
        delete s;
    }
    rec.search = nullptr;
}

} // namespace

int open_read(const char *path)
{
    // Deny-none: another program may hold the file open for reading or
    // writing at the same time, as QHOUR.TIM allows.
    return handle_for(win_open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               OPEN_EXISTING));
}

int open_append(const char *path)
{
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system places every
    // write at the end of the file at the moment of writing, so notices of
    // two programs appending at once never overwrite each other.
    HANDLE h = win_open(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        OPEN_ALWAYS);
    if (write_refused(h))
        return -1;
    return handle_for(h);
}

int create_truncate(const char *path)
{
    // OPEN_ALWAYS and an explicit truncation rather than CREATE_ALWAYS, which
    // refuses an existing hidden or system file that DOS's create would
    // simply truncate. A read-only file refuses the write access itself.
    HANDLE h = win_open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE || write_refused(h))
        return -1;
    if (!SetEndOfFile(h)) {
        CloseHandle(h);
        return -1;
    }
    return handle_for(h);
}

long read(int handle, void *buf, size_t n)
{
    HANDLE h = win_handle(handle);
    if (h == nullptr)
        return -1;
    size_t cut;
    if (fault::consult(fault::kRead, cut) == fault::kFail)
        return -1;
    const DWORD want = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(h, buf, want, &got, nullptr))
        return -1;
    return static_cast<long>(got);
}

long write(int handle, const void *buf, size_t n)
{
    HANDLE h = win_handle(handle);
    if (h == nullptr)
        return -1;
    switch (fault::consult(fault::kWrite, n)) {
    case fault::kFail: return -1;
    default: break;   // kShortWrite has cut n down; the bytes left go for real
    }
    const DWORD want = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(n);
    DWORD done = 0;
    if (!WriteFile(h, buf, want, &done, nullptr))
        return -1;
    return static_cast<long>(done);
}

int close(int handle)
{
    HANDLE h = win_handle(handle);
    if (h == nullptr)
        return -1;
    g_files[handle - kFirstHandle] = nullptr;
    return CloseHandle(h) ? 0 : -1;
}

bool remove_file(const char *path)
{
    size_t cut = 0;
    if (fault::consult(fault::kDelete, cut) == fault::kFail)
        return false;
    windows::use_dos_code_page();
    if (!windows::path_admitted(path))
        return false;
    if (!windows::wine_on_linux()) {
        // DeleteFileA refuses a read-only file, a directory and a missing
        // file on its own, and removes a symbolic link rather than its
        // target.
        return DeleteFileA(path) != 0;
    }
    // Under Wine, DeleteFileA would delete a link's target and ignore the
    // read-only bit that Wine keeps: the entry goes through the kernel.
    char dir[MAX_PATH];
    const char *name = nullptr;
    if (!dir_part(path, dir, sizeof dir, name) || !spellable(name) ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    HANDLE h = open_dir(dir);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool removed = remove_entry(h, dir, name, windows::EntryRule{false, false, 0, 0});
    CloseHandle(h);
    return removed;
}

bool find_first(const char *pattern, unsigned attr_mask, FindRecord &rec)
{
    return find_first_dated(pattern, attr_mask, nullptr, nullptr, rec);
}

bool find_first_dated(const char *pattern, unsigned attr_mask, DateFilter wanted,
                      void *context, FindRecord &rec)
{
    rec.search = nullptr;
    windows::use_dos_code_page();
    size_t cut = 0;
    fault::consult(fault::kFind, cut);
    char dir_text[MAX_PATH];
    const char *name = nullptr;
    const bool have_dir = dir_part(pattern, dir_text, sizeof dir_text, name);
    // A folder reached through another user's link counts as missing.
    if (have_dir && !windows::path_admitted(dir_text))
        return false;
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    Search *s = new Search{find, attr_mask, INVALID_HANDLE_VALUE, {}, wanted, context,
                           false, 0, 0, {}};
    if (have_dir) {
        std::strcpy(s->dir_text, dir_text);
        s->dir = open_dir(s->dir_text);
    }
    rec.search = s;
    if (next_wanted(s, fd, rec))
        return true;
    end_search(rec);
    return false;
}

bool find_next(FindRecord &rec)
{
    Search *s = static_cast<Search *>(rec.search);
    if (s == nullptr)
        return false;
    s->found = false;
    size_t cut = 0;
    fault::consult(fault::kFind, cut);
    WIN32_FIND_DATAA fd;
    if (FindNextFileA(s->find, &fd) && next_wanted(s, fd, rec))
        return true;
    end_search(rec);
    return false;
}

void find_close(FindRecord &rec) { end_search(rec); }

bool remove_found(FindRecord &rec)
{
    // Exactly the entry just yielded, in the folder the search holds open,
    // checked again right before: still an ordinary file, not read-only,
    // its date and time words unchanged.
    Search *s = static_cast<Search *>(rec.search);
    if (s == nullptr || !s->found)
        return false;
    s->found = false;
    size_t cut = 0;
    if (fault::consult(fault::kDelete, cut) == fault::kFail)
        return false;
    if (s->dir == INVALID_HANDLE_VALUE)
        return false;
    return remove_entry(s->dir, s->dir_text, s->found_name,
                        windows::EntryRule{true, true, s->found_date, s->found_time});
}

void mark_file(const char *path, FileMark &mark)
{
    mark = FileMark{};
    windows::use_dos_code_page();
    if (!windows::path_admitted(path))
        return;
    // No access asked for: the identity is read even of a file held open.
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        mark.exists = true;
        mark.volume = info.dwVolumeSerialNumber;
        mark.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        mark.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        mark.written = static_cast<int64_t>(
            (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
            info.ftLastWriteTime.dwLowDateTime);
        FILE_BASIC_INFO basic;
        if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
            mark.changed = basic.ChangeTime.QuadPart;
    }
    CloseHandle(h);
}

bool same_mark(const FileMark &a, const FileMark &b)
{
    if (!a.exists || !b.exists)
        return a.exists == b.exists;
    return a.volume == b.volume && a.index == b.index && a.size == b.size &&
           a.written == b.written && a.changed == b.changed;
}

bool remove_if_changed(const char *path, const FileMark &before)
{
    FileMark now;
    mark_file(path, now);
    return now.exists && !same_mark(before, now) && remove_file(path);
}

} // namespace dos
