// A private folder for the program's own state (the outcomes of faxes
// still on their way): a folder only this user can reach, whose files are
// written whole or not at all. Its paths are the system's own, not DOS
// paths: they come from the program's settings, never from a caller.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dos {

// state_home: the user's folder for program state: XDG_STATE_HOME when it
// is an absolute path, else HOME/.local/state (POSIX); LOCALAPPDATA
// (Windows). False when there is none or it does not fit.
bool state_home(char *out, size_t size);

// private_folder: makes PATH (and the folders missing above it) for this
// user alone when it is missing. True when PATH is then a folder itself (not
// a link), owned by this user, that no one else may enter or write, and each
// folder above it belongs to this user or the administrator and can be
// written by no one else (unless others may only remove their own entries
// there, as in /tmp). Otherwise false, with the reason in WHY.
bool private_folder(const char *path, char *why, size_t why_size);

// private_list: every entry of the folder whose name ends in SUFFIX and
// does not start with '.', handed to EACH; false when the folder cannot be
// read.
bool private_list(const char *folder, const char *suffix,
                  void (*each)(const char *name, void *context), void *context);

// private_read: the whole file NAME in FOLDER, a regular file of this user
// never reached through a link, NUL-ended in BUF. Returns its length, or -1
// when it is missing, another kind of entry, someone else's, or does not
// fit in SIZE - 1 bytes.
long private_read(const char *folder, const char *name, char *buf, size_t size);

// private_write: BYTES in a fresh file of FOLDER, then renamed onto NAME,
// so that a reader finds the whole file under NAME or nothing.
bool private_write(const char *folder, const char *name, const char *bytes, size_t n);

// private_rename: renames FROM onto TO in FOLDER; false when FROM is gone
// (another process took it first) or TO exists.
bool private_rename(const char *folder, const char *from, const char *to);

// private_remove: removes NAME from FOLDER; false when it was not there.
bool private_remove(const char *folder, const char *name);

// private_age: seconds since NAME in FOLDER was last written, or (POSIX)
// renamed there by private_rename; -1 when it is not there.
int64_t private_age(const char *folder, const char *name);

} // namespace dos
