// Translating DOS path text to a path on this system, and finding the names
// on the way regardless of letter case. Internal to dos/posix.
#pragma once
#include <cstddef>

struct stat;

namespace dos {
namespace posix {

// dos_to_posix_text: the DOS path turned into POSIX text: '\' and '/' become
// '/', a drive prefix "X:" is dropped, "." and ".." and doubled separators
// are resolved in the text. Returns false when the result does not fit.
bool dos_to_posix_text(const char *dos_path, char *out, size_t out_size);

// resolve_existing: the POSIX path of an existing entry named by a DOS path,
// every part matched exactly first and, failing that, regardless of ASCII
// letter case (exact wins, else the first in byte order). False if missing.
bool resolve_existing(const char *dos_path, char *out, size_t out_size);

// resolve_for_create: the POSIX path of a file to create or open: the
// directories must exist (matched as above); the last part is an existing
// entry matched regardless of case, else the name exactly as written.
bool resolve_for_create(const char *dos_path, char *out, size_t out_size);

// The same two, handing back what the lookup learnt of the entry (its target's
// status, for a symbolic link), so that the callers need not ask again.
// For resolve_for_create, exists says whether the entry is there already;
// st is filled only when it is.
bool resolve_existing(const char *dos_path, char *out, size_t out_size, struct stat &st);
bool resolve_for_create(const char *dos_path, char *out, size_t out_size, struct stat &st,
                        bool &exists);

} // namespace posix
} // namespace dos
