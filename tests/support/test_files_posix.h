// File dates and DOS attributes set from a test on a POSIX host, the way the
// platform layer reads them: the modification time, and the user.DOSATTRIB
// extended attribute.
#pragma once
#include <ctime>
#include <filesystem>
#include <string>

// make_temp_dir: a new folder NAME-XXXXXX, made unique, in $TMPDIR (in
// /tmp without it). Empty when it cannot be made.
std::filesystem::path make_temp_dir(const std::string &name);
// set_mtime: the file's last-write (and access) time.
void set_mtime(const std::filesystem::path &p, std::time_t when);
// set_dos_attrib: the user.DOSATTRIB extended attribute in its text form
// ("0x21"). False when the file system has no user extended attributes.
bool set_dos_attrib(const std::filesystem::path &p, unsigned attrib);
// write_old_file: BYTES written, then dated ten days back: a file that any
// purge of day-old files takes.
void write_old_file(const std::filesystem::path &p, const std::string &bytes);
// make_link: a symbolic link AT holding TARGET, owned by the user running the
// test, or by "nobody" when NOBODY is set (lchown, so root only). False when
// it cannot be made so.
bool make_link(const std::filesystem::path &target, const std::filesystem::path &at,
               bool nobody);
// faketime_library: the path of libfaketime itself, for a program run
// preloaded with it directly (the faketime command would run it as a child
// of its own, out of reach of a signal sent to it, and its named semaphores
// can collide with ones a broken-off run left behind). Empty when missing.
std::string faketime_library();
