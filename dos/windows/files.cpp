// DOS file services on Win32. Windows is DOS's heir: drive letters, '\' and
// '/', "." and "..", names without letter case, read-only/hidden/system
// attributes and deny-none sharing are all native, so the DOS path text goes
// to the "A" functions as it is and the system applies DOS's own rules.
// Handles are small integers, as under DOS, each standing for a Win32 HANDLE.
#include "dos/files.h"

#include <windows.h>

#include <cstring>
#include <ctime>

#include "dos/fault_seam.h"
#include "dos/search_rules.h"
#include "dos/windows/code_page.h"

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
    return CreateFileA(path, access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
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

// dos_date_time: the DOS date and time words of a last-write time (UTC),
// in local time as the C library sees it, so that TZ is honoured as it is
// by the clock. Years outside 1980..2107 are pinned to the ends of the
// range, as a DOS directory entry cannot hold them.
void dos_date_time(const FILETIME &ft, uint16_t &date, uint16_t &time_word)
{
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 100-ns units since 1601-01-01 to whole seconds since 1970-01-01.
    const long long seconds =
        static_cast<long long>(u.QuadPart / 10000000ULL) - 11644473600LL;
    __time64_t t = seconds;
    struct tm tm_local;
    DateTime local{1980, 1, 1, 0, 0, 0};
    if (seconds >= 0 && _localtime64_s(&tm_local, &t) == 0)
        local = DateTime{tm_local.tm_year + 1900, tm_local.tm_mon + 1, tm_local.tm_mday,
                         tm_local.tm_hour, tm_local.tm_min, tm_local.tm_sec};
    pack_date_time(local, date, time_word);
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

// The open search and its mask, behind the record's opaque pointer.
struct Search {
    HANDLE find;
    unsigned attr_mask;
};

// next_wanted: from the entry in FD on, the first one the mask lets through.
bool next_wanted(Search *s, WIN32_FIND_DATAA &fd, FindRecord &rec)
{
    for (;;) {
        if (mask_admits(dos_attributes(fd.dwFileAttributes), s->attr_mask)) {
            fill_record(fd, rec);
            return true;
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
    return handle_for(win_open(path, FILE_APPEND_DATA | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
}

int create_truncate(const char *path)
{
    // OPEN_ALWAYS and an explicit truncation rather than CREATE_ALWAYS, which
    // refuses an existing hidden or system file that DOS's create would
    // simply truncate. A read-only file refuses the write access itself.
    HANDLE h = win_open(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE)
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
    // DeleteFileA refuses a read-only file, a directory and a missing file
    // on its own, and removes a symbolic link rather than its target.
    size_t cut = 0;
    if (fault::consult(fault::kDelete, cut) == fault::kFail)
        return false;
    windows::use_dos_code_page();
    return DeleteFileA(path) != 0;
}

bool find_first(const char *pattern, unsigned attr_mask, FindRecord &rec)
{
    rec.search = nullptr;
    windows::use_dos_code_page();
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    Search *s = new Search{find, attr_mask};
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
    WIN32_FIND_DATAA fd;
    if (FindNextFileA(s->find, &fd) && next_wanted(s, fd, rec))
        return true;
    end_search(rec);
    return false;
}

void find_close(FindRecord &rec) { end_search(rec); }

} // namespace dos
