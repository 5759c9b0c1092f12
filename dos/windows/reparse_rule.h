// The link owner rule on Windows. Internal to dos/windows (and the Windows
// adapter programs).
//
// Any user may make a junction or a symbolic link in a folder they can
// write. A reparse point of that kind in a path the programs resolve
// counts as what it points to only when the reparse point itself is owned
// by the Administrators group, SYSTEM or the user the program runs as;
// otherwise it counts as missing, as the POSIX build treats another
// owner's symbolic link. The owner is read from the reparse point, opened
// without following it.
//
// Under Wine on a Linux file system no reparse point exists (a Unix link
// is followed as if it were the file, and CreateSymbolicLink makes
// nothing), so the rule never finds one there; the tests judge it through
// set_link_probe.
#pragma once
#include <windows.h>

namespace dos {
namespace windows {

enum LinkVerdict {
    kNotALink,      // no junction or symbolic link: a plain file or folder
    kTrustedLink,   // a link owned by Administrators, SYSTEM or this user
    kForeignLink,   // a link of anyone else, or one whose owner cannot be read
};

// owner_trusted: OWNER is the Administrators group, SYSTEM or the user of
// this process.
bool owner_trusted(PSID owner);

// link_verdict: the verdict on the entry open as H, which was opened with
// FILE_FLAG_OPEN_REPARSE_POINT (READ_CONTROL to read its owner). Reparse
// points that are no links (a deduplicated or cloud file) are kNotALink.
LinkVerdict link_verdict(HANDLE h);

// entry_verdict: link_verdict of H, or the test probe's verdict where one
// is set; FULL_PATH names the entry for the probe.
LinkVerdict entry_verdict(HANDLE h, const char *full_path);

// path_admitted: whether the rule lets PATH (a DOS path in the DOS code
// page, relative to the current folder or not) be resolved: every folder
// on the way and PATH itself, as far as they exist, is no link or a
// trusted one. False when a foreign link lies on the way: the caller then
// acts as if PATH did not exist. Device and "\\?\" paths are judged by
// nothing here (true).
bool path_admitted(const char *path);

// LinkProbe: a stand-in for link_verdict, given the entry's full path too.
using LinkProbe = LinkVerdict (*)(HANDLE h, const char *full_path);

// set_link_probe: tests only: PROBE judges every entry from now on, in
// place of link_verdict; null puts link_verdict back.
void set_link_probe(LinkProbe probe);

} // namespace windows
} // namespace dos
