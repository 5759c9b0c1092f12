// What Wine hides from a Windows program when the .EXE runs on Linux.
// Internal to dos/windows.
//
// Wine runs a Windows program on a Linux file system, where two things that
// the DOS rules depend on differ from Windows and are not visible through
// any Win32 or NT call: a symbolic link (Wine opens, and on deletion
// removes, its target; FILE_FLAG_OPEN_REPARSE_POINT changes nothing) and
// the read-only bit of user.DOSATTRIB (Wine reads hidden and system from it
// but not read-only, and lets root write a file whose owner write bit is
// clear). Under Wine on a 64-bit Linux host the program can ask the Linux
// kernel itself: Wine hands out the Unix descriptor behind a handle, and
// the kernel's system calls answer as they do to the POSIX build. These
// functions do that, and report kNotWine everywhere else (Windows itself,
// Wine on another host), where the Win32 calls already mean what DOS means.
#pragma once
#include <cstdint>

#include <windows.h>

namespace dos {
namespace windows {

enum WineAnswer { kNotWine, kYes, kNo };

// wine_on_linux: whether this program runs under Wine on a Linux x86-64
// host, where the functions below can ask the kernel. Cheap after the first.
bool wine_on_linux();

// EntryRule: what an entry of a directory must be for a deletion.
struct EntryRule {
    bool ordinary_only;     // hidden and system files are refused too
    bool check_date;        // the last write must still give these DOS words
    uint16_t date;
    uint16_t time;
};

// wine_remove_entry: deletes the entry NAME (the DOS path's last part, in
// the DOS code page) of the directory open as DIR, whose DOS path is
// DIR_TEXT, exactly that entry and by no path walked again: kYes when
// deleted; kNo when refused (missing, not a regular file, read-only by the
// owner write bit or user.DOSATTRIB, a symbolic link owned by someone other
// than root or this user, hidden or system or dated otherwise where RULE
// asks). A link that counts is removed itself, never its target; the
// checks answer for what it points to.
WineAnswer wine_remove_entry(HANDLE dir, const char *dir_text, const char *name,
                             const EntryRule &rule);

// wine_refuses_write: whether a file opened for writing as HANDLE must be
// refused under DOS rules: kYes for anything but a regular file, or one
// that is read-only by the owner write bit or user.DOSATTRIB.
WineAnswer wine_refuses_write(HANDLE handle);

} // namespace windows
} // namespace dos
