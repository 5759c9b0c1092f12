// A scratch site for the sender and launch tests: a temporary folder with a
// fax program directory into which the stand-in package program is copied
// under the packages' names, and the stand-in's log read back as records.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace senders_test {

namespace fs = std::filesystem;

// One start of the stand-in, as it logged it.
struct Start {
    std::vector<std::string> argv;  // argv[0] and the words after it
    std::string cwd;                // working directory
    std::string exe;                // the file that ran
    std::string bgfax;              // "BGFAX=<value>" or "BGFAX unset"
};

// Site: made in the constructor, removed with everything in it afterwards.
class Site {
public:
    Site();
    ~Site();
    Site(const Site &) = delete;
    Site &operator=(const Site &) = delete;

    const fs::path &root() const { return root_; }
    fs::path log_path() const { return root_ / "standin.log"; }
    fs::path plan_path() const { return root_ / "standin.plan"; }

    // install: the stand-in copied to DIR/NAME with the given permissions.
    void install(const fs::path &dir, const std::string &name,
                 fs::perms perms = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec);
    // plan: writes the plan file (one action per line) and resets its counter.
    void plan(const std::vector<std::string> &actions);
    // starts: every start logged so far, in order.
    std::vector<Start> starts() const;
    // interrupt_reaches_parent: the stand-in's "sigint-parent" action, run
    // under a parent that leaves SIGINT at its default, ends that parent by
    // SIGINT (so a test in which the program under test survives it shows
    // that the program really sat the signal out). Logs no start.
    bool interrupt_reaches_parent() const;
    // dos_path: the DOS text ("\\tmp\\x\\pkg\\") naming an absolute
    // POSIX directory, with the trailing backslash of a fax directory.
    static std::string dos_dir(const fs::path &dir);

private:
    fs::path root_;
};

// The built stand-in program.
fs::path standin_program();

// Environment entries for the duration of one scope, put back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);  // value null: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    bool had_;
    std::string old_;
};

// The working directory for one scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const fs::path &dir);
    ~ScopedCwd();

private:
    fs::path old_;
};

} // namespace senders_test
