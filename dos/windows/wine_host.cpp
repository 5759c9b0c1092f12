// The Linux kernel behind Wine: see wine_host.h. The system calls are made
// directly (the program is a Windows one and has no Linux C library), with
// the x86-64 Linux numbers and structure layout, and only after Wine has
// said that the host is Linux.
#include "dos/windows/wine_host.h"

#include <cstring>
#include <cwchar>

#include "dos/attribute_word.h"
#include "dos/files.h"
#include "dos/windows/time_of_day.h"

namespace dos {
namespace windows {

#if defined(__x86_64__)

namespace {

// Linux x86-64 system call numbers and flags.
enum : long long {
    kSysClose = 3,
    kSysFstat = 5,
    kSysGeteuid = 107,
    kSysFgetxattr = 193,
    kSysOpenat = 257,
    kSysNewfstatat = 262,
    kSysUnlinkat = 263,
};
const long long kOpenNonblock = 04000;
const long long kOpenNoctty = 0400;
const long long kOpenNofollow = 0400000;
const long long kOpenCloexec = 02000000;
const long long kAtSymlinkNofollow = 0x100;
const unsigned kModeType = 0170000, kModeRegular = 0100000, kModeLink = 0120000;
const unsigned kModeOwnerWrite = 0200;

// struct stat as the x86-64 Linux kernel fills it.
struct KernelStat {
    uint64_t dev, ino, nlink;
    uint32_t mode, uid, gid, pad0;
    uint64_t rdev;
    int64_t size, blksize, blocks;
    int64_t atime_sec, atime_nsec, mtime_sec, mtime_nsec, ctime_sec, ctime_nsec;
    int64_t unused[3];
};
static_assert(sizeof(KernelStat) == 144, "x86-64 Linux struct stat");

long long linux_call(long long n, long long a = 0, long long b = 0, long long c = 0,
                     long long d = 0)
{
    long long ret;
    register long long r10 __asm__("r10") = d;
    __asm__ volatile("syscall"
                     : "=a"(ret)
                     : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10)
                     : "rcx", "r11", "memory");
    return ret;
}

long long as_arg(const void *p) { return static_cast<long long>(reinterpret_cast<intptr_t>(p)); }

void close_fd(int fd) { linux_call(kSysClose, fd); }

// proc: an export of MODULE as a function of type F (through void (*)(),
// the generic function pointer type, as GetProcAddress gives no type).
template <typename F> F proc(HMODULE module, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Wine's own exports, looked up once.
using HandleToFd = NTSTATUS(CDECL *)(HANDLE, unsigned int, int *, unsigned int *);
using UnixFileName = char *(CDECL *)(const WCHAR *);
struct Wine {
    bool on_linux = false;
    HandleToFd handle_to_fd = nullptr;
    UnixFileName unix_file_name = nullptr;
};

const Wine &wine()
{
    static const Wine w = [] {
        Wine out;
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
        if (ntdll == nullptr || kernel32 == nullptr)
            return out;
        using HostVersion = void(CDECL *)(const char **, const char **);
        auto host_version =
            proc<HostVersion>(ntdll, "wine_get_host_version");
        out.handle_to_fd =
            proc<HandleToFd>(ntdll, "wine_server_handle_to_fd");
        out.unix_file_name =
            proc<UnixFileName>(kernel32, "wine_get_unix_file_name");
        if (host_version == nullptr || out.handle_to_fd == nullptr || out.unix_file_name == nullptr)
            return out;
        const char *sysname = nullptr;
        const char *release = nullptr;
        host_version(&sysname, &release);
        out.on_linux = sysname != nullptr && std::strcmp(sysname, "Linux") == 0;
        return out;
    }();
    return w;
}

// unix_fd: the Unix descriptor behind HANDLE, the caller's to close; -1 when
// Wine has none to give.
int unix_fd(HANDLE handle)
{
    int fd = -1;
    unsigned int options = 0;
    if (wine().handle_to_fd(handle, 0, &fd, &options) != 0)
        return -1;
    return fd;
}

// read_only_or_odd: the DOS verdict on the open regular file FD: read-only
// (owner write bit clear, or user.DOSATTRIB's bit), and for ORDINARY_ONLY
// hidden or system as well. The attribute is read from the descriptor, so
// it is the one of the file actually open.
bool read_only_or_odd(int fd, const KernelStat &st, bool ordinary_only)
{
    if (!(st.mode & kModeOwnerWrite))
        return true;
    unsigned char value[256];
    const long long n = linux_call(kSysFgetxattr, fd, as_arg("user.DOSATTRIB"), as_arg(value),
                                   sizeof value);
    uint32_t word = 0;
    if (n > 0)
        decode_attribute_word(value, static_cast<size_t>(n), word);
    uint32_t refused = kAttrReadOnly;
    if (ordinary_only)
        refused |= kAttrHidden | kAttrSystem;
    return (word & refused) != 0;
}

// unix_name: the Unix bytes of the last part of DIR_TEXT\NAME, as Wine
// spells it on the file system (its code page, not the DOS one). Empty on
// failure.
bool unix_name(const char *dir_text, const char *name, char *out, size_t out_size)
{
    WCHAR wide[MAX_PATH * 2];
    const int dir_len = MultiByteToWideChar(CP_OEMCP, 0, dir_text, -1, wide, MAX_PATH);
    if (dir_len <= 0)
        return false;
    size_t at = static_cast<size_t>(dir_len - 1);
    if (at > 0 && wide[at - 1] != L'\\' && wide[at - 1] != L'/' && wide[at - 1] != L':')
        wide[at++] = L'\\';
    const int name_len = MultiByteToWideChar(CP_OEMCP, 0, name, -1, wide + at,
                                             static_cast<int>(MAX_PATH * 2 - at));
    if (name_len <= 0)
        return false;
    char *full = wine().unix_file_name(wide);
    if (full == nullptr)
        return false;
    const char *slash = std::strrchr(full, '/');
    const char *last = slash != nullptr ? slash + 1 : full;
    const size_t len = std::strlen(last);
    const bool ok = len > 0 && len < out_size;
    if (ok)
        std::memcpy(out, last, len + 1);
    HeapFree(GetProcessHeap(), 0, full);
    return ok;
}

} // namespace

bool wine_on_linux() { return wine().on_linux; }

WineAnswer wine_remove_entry(HANDLE dir, const char *dir_text, const char *name,
                             const EntryRule &rule)
{
    if (!wine_on_linux())
        return kNotWine;
    char uname[1024];
    if (!unix_name(dir_text, name, uname, sizeof uname))
        return kNo;
    const int dir_fd = unix_fd(dir);
    if (dir_fd < 0)
        return kNo;
    WineAnswer answer = kNo;
    KernelStat entry;
    if (linux_call(kSysNewfstatat, dir_fd, as_arg(uname), as_arg(&entry), kAtSymlinkNofollow) == 0) {
        long long flags = kOpenNonblock | kOpenNoctty | kOpenCloexec;   // read-only open
        bool candidate = true;
        if ((entry.mode & kModeType) == kModeLink) {
            // Someone else's link counts as missing, as the kernel's
            // protected-symlinks rule has it; ours or root's counts as
            // what it points to.
            const uint32_t me = static_cast<uint32_t>(linux_call(kSysGeteuid));
            candidate = entry.uid == 0 || entry.uid == me;
        } else if ((entry.mode & kModeType) == kModeRegular) {
            flags |= kOpenNofollow;
        } else {
            candidate = false;
        }
        const long long fd = candidate ? linux_call(kSysOpenat, dir_fd, as_arg(uname), flags, 0) : -1;
        if (fd >= 0) {
            KernelStat st;
            bool keep = linux_call(kSysFstat, fd, as_arg(&st)) != 0 ||
                        (st.mode & kModeType) != kModeRegular ||
                        ((entry.mode & kModeType) == kModeRegular && st.ino != entry.ino) ||
                        read_only_or_odd(static_cast<int>(fd), st, rule.ordinary_only);
            if (!keep && rule.check_date) {
                uint16_t date = 0, time_word = 0;
                dos_date_time_of(st.mtime_sec, date, time_word);
                keep = date != rule.date || time_word != rule.time;
            }
            close_fd(static_cast<int>(fd));
            // The entry itself goes: a link is unlinked, never its target.
            if (!keep && linux_call(kSysUnlinkat, dir_fd, as_arg(uname), 0) == 0)
                answer = kYes;
        }
    }
    close_fd(dir_fd);
    return answer;
}

WineAnswer wine_refuses_write(HANDLE handle)
{
    if (!wine_on_linux())
        return kNotWine;
    const int fd = unix_fd(handle);
    if (fd < 0)
        return kYes;
    KernelStat st;
    const bool refuse = linux_call(kSysFstat, fd, as_arg(&st)) != 0 ||
                        (st.mode & kModeType) != kModeRegular || read_only_or_odd(fd, st, false);
    close_fd(fd);
    return refuse ? kYes : kNo;
}

#else // not x86-64: no Linux host to ask

bool wine_on_linux() { return false; }

WineAnswer wine_remove_entry(HANDLE, const char *, const char *, const EntryRule &)
{
    return kNotWine;
}

WineAnswer wine_refuses_write(HANDLE) { return kNotWine; }

#endif

} // namespace windows
} // namespace dos
