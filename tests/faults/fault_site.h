// The fault tests' harness: a host BBS site in a temporary folder and runs
// of the built faxpost in it, with resource limits set in the child before
// the program starts, a watchdog that kills a run that hangs, and runs that
// can be killed from outside while they work.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_files.h"
#include "support/test_files_posix.h"

namespace fs = std::filesystem;

// What the child gets before faxpost starts.
struct Limits {
    long long fsize = -1;   // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), or none
    long long nofile = -1;  // RLIMIT_NOFILE, or none
};

struct Outcome {
    int status = -1;      // exit status, or -1
    int signal = 0;       // the signal that ended it, or 0
    bool hung = false;    // the watchdog had to kill it
    std::string out;      // standard output
};

// The notices as the message file gets them, and the banner.
extern const char kPrefix[];     // "\x01r\x01hVelmar FAX:\x01y "
extern const char kBanner[];
// whole_notices: the file's bytes cut into whole notices (attempted, sent,
// failed) and, when FOREIGN is not empty, whole lines that begin with it.
// False, with the offset of the first byte that is neither, otherwise.
bool whole_notices(const std::string &bytes, const std::string &foreign, size_t &notices,
                   size_t &foreign_lines, size_t &bad_at);

// A site: SBBS/CTRL (SBBSCTRL), SBBS/DATA/MSGS, the node folder NODE with
// INFILE and the fax program folder FAX, and MARKS where fault-package runs
// leave their start marks.
class FaultSite : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The environment of a run: TZ=UTC0, SBBSCTRL, FAULT_MARKS, the
    // sanitizers' settings, and MORE ("NAME=value"; "ASAN_OPTIONS+=x" adds x
    // to the sanitizer's settings).
    std::vector<std::string> env(const std::vector<std::string> &more = {});
    // run: faxpost in NODE with ARGS; killed and marked hung after 60 s.
    Outcome run(const std::vector<std::string> &args, const std::vector<std::string> &more_env = {},
            const Limits &limits = {});
    // start: the same, without waiting; finish collects it.
    pid_t start(const std::vector<std::string> &args, const std::vector<std::string> &more_env,
                int &out_fd);
    Outcome finish(pid_t pid, int out_fd);

    // package: the fault package under NAME in FAX, or a plain file there.
    void package(const std::string &name);
    int starts();   // the fault package's starts so far
    // list: FAXPEND.LST of user 42 with COUNT requests (DOC<n>.TXT, 555<n>).
    std::string list(int count);

    fs::path root_, ctrl_, msgs_, node_, infile_, fax_, marks_;
};
