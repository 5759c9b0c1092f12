// Translating DOS path text to a path on this system, and finding the names
// on the way regardless of letter case, one directory at a time. A symbolic
// link met on the way counts as its target only when root or the user running
// the program owns it; anyone else's link counts as missing, so a link that a
// caller or a local user plants in a node folder leads nowhere. Internal to
// dos/posix.
#pragma once
#include <climits>
#include <cstddef>
#include <sys/stat.h>

namespace dos {
namespace posix {

// dos_to_posix_text: the DOS path turned into POSIX text: '\' and '/' become
// '/', a drive prefix "X:" is dropped, "." and ".." and doubled separators
// are resolved in the text. Returns false when the result does not fit.
bool dos_to_posix_text(const char *dos_path, char *out, size_t out_size);

// link_owner_trusted: whether a symbolic link with this owner may be
// followed: root's and the running user's are, nobody else's.
bool link_owner_trusted(const struct stat &link_st);

// What a walk found. The descriptors are open directories (O_PATH) that hold
// the entries, so the caller acts on exactly the entry the walk judged,
// relative to them, with no path resolved again.
struct Walked {
    bool exists;                    // the last part is there
    bool is_link;                   // the last part is a (trusted) link to the target
    int dir_fd;                     // directory holding the last part as named
    char name[NAME_MAX + 1];        // the last part as its directory holds it
                                    // (as written, for a file still to be made)
    struct stat entry_st;           // the last part's own status (valid when exists)
    int target_dir_fd;              // directory holding what the last part stands for
    char target_name[NAME_MAX + 1]; // its name there ("." for the directory itself)
    struct stat st;                 // its status (valid when exists)
    char path[PATH_MAX];            // its POSIX path with every link replaced
};

// walk: looks up the DOS path part by part from the current directory (or
// the root), every part matched exactly first and, failing that, regardless
// of ASCII letter case (exact wins, else the first in byte order). Links are
// followed under the rule above. With for_create, a missing last part is a
// name to make in the directory found (exists false). False, with nothing to
// release, when a part is missing or the path does not fit.
bool walk(const char *dos_path, bool for_create, Walked &w);

// walk_link: follows the trusted link NAME in directory DIR_FD (whose POSIX
// path is DIR_PATH) to what it stands for. False for a link of another owner,
// a dangling one or a loop.
bool walk_link(int dir_fd, const char *dir_path, const char *name, Walked &w);

// release: closes what a successful walk holds.
void release(Walked &w);

// resolve_existing: the POSIX path, with every link replaced, of an existing
// entry named by a DOS path, and the entry's status. False if missing.
bool resolve_existing(const char *dos_path, char *out, size_t out_size, struct stat &st);
bool resolve_existing(const char *dos_path, char *out, size_t out_size);

// resolve_for_create: the same for a file to create or open: the directories
// must exist; the last part is an existing entry, else the name exactly as
// written. exists says which; st is filled only when it exists.
bool resolve_for_create(const char *dos_path, char *out, size_t out_size, struct stat &st,
                        bool &exists);
bool resolve_for_create(const char *dos_path, char *out, size_t out_size);

} // namespace posix
} // namespace dos
