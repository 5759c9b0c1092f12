// DOS attributes of a POSIX file: user.DOSATTRIB, the owner's write bit and
// the leading dot. Read, never set. Internal to dos/posix.
#pragma once
#include <cstdint>

struct stat;

namespace dos {
namespace posix {

// dos_attributes_at: the DOS attribute byte of the entry NAME (no link) in
// the open directory DIR_FD, whose status is st. SHOWN_NAME is the name the
// entry goes by (a link's own name, for what a link stands for): a leading
// dot there makes it hidden. Reads user.DOSATTRIB of that very entry once,
// through the open directory, never by a path resolved again.
uint8_t dos_attributes_at(int dir_fd, const char *name, const char *shown_name,
                          const struct stat &st);

// is_read_only_at: the read-only attribute alone of NAME in DIR_FD; skips
// the extended attribute when the permission bits already say so.
bool is_read_only_at(int dir_fd, const char *name, const struct stat &st);

// is_read_only: the same for a path, for looking only (nothing is written or
// deleted on its answer): PATH as the walk gives it, every link replaced.
bool is_read_only(const char *path, const struct stat &st);

// is_read_only_fd: the same for a file already open, st being its fstat.
bool is_read_only_fd(int fd, const struct stat &st);

} // namespace posix
} // namespace dos
