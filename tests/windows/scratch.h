// A scratch folder for one test, removed with everything in it at the end,
// and small helpers for files in it.
#pragma once
#include <string>

#include "support/test_files.h"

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

// write_file: write_bytes for a file the test needs: one that cannot be
// written whole ends the test with an exception. (read_bytes reads back.)
void write_file(const std::string &path, const std::string &bytes);

// start_and_wait: PROGRAM started with COMMAND_LINE (raw, as a Windows
// program gets it) in folder CWD, its output to the handle OUT and its
// errors to ERR (both inheritable); waits for it and gives its exit
// status, 0xFFFFFFFF (and a test failure) when it cannot start. Closes OUT
// once the program has it (ERR is the caller's).
unsigned long start_and_wait(const char *program, const std::string &command_line,
                             const std::string &cwd, void *out, void *err);

// running_under_wine: true under Wine (ntdll exports wine_get_version), for
// the few places where Wine does not do what Windows does.
bool running_under_wine();

// own_console: makes sure this program has a console that can raise console
// control events. Under Wine a program runs on a bare Unix terminal, or
// none, that cannot: it gets a console of its own, and its standard handles
// then name that console, so that a child started afterwards is attached to
// it too (Wine attaches a child to the console of the handles it inherits).
// The C run-time's stdout and stderr, and with them the test's own report,
// keep going where they went. False on failure.
bool own_console();

// set_tz: sets TZ for this process and makes the C run-time read it again.
void set_tz(const char *tz);

} // namespace wintest
