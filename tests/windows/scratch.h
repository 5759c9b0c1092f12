// A scratch folder for one test, removed with everything in it at the end,
// and small helpers for files in it.
#pragma once
#include <string>

namespace wintest {

struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // path: the folder, with backslashes, no trailing one.
    const std::string &path() const { return path_; }
    // at: the path of NAME inside the folder.
    std::string at(const std::string &name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// write_file / read_file: the whole file, binary. read_file gives "" for a
// file that cannot be read.
void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);

// running_under_wine: true under Wine (ntdll exports wine_get_version), for
// the few places where Wine does not do what Windows does.
bool running_under_wine();

// set_tz: sets TZ for this process and makes the C run-time read it again.
void set_tz(const char *tz);

} // namespace wintest
