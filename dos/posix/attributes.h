// DOS attributes of a POSIX file: user.DOSATTRIB, the owner's write bit and
// the leading dot. Read, never set. Internal to dos/posix.
#pragma once
#include <cstdint>

struct stat;

namespace dos {
namespace posix {

// dos_attributes: the DOS attribute byte of the entry at path, whose status
// (of the link's target, for a symbolic link) is st and whose name in its
// directory is name. Reads user.DOSATTRIB of the target once.
uint8_t dos_attributes(const char *path, const char *name, const struct stat &st);

// is_read_only: the read-only attribute alone; skips the extended attribute
// when the permission bits already say so.
bool is_read_only(const char *path, const struct stat &st);

} // namespace posix
} // namespace dos
