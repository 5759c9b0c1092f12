// Running the built faxpost as a black box: a host BBS site in a temporary
// folder, the program started in it with a fixed environment, and its
// screen output, exit status and files looked at afterwards.
#pragma once
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_files.h"
#include "support/test_files_posix.h"

namespace fs = std::filesystem;

struct RunResult {
    int status;       // exit status (low 8 bits), or -1 when not a normal exit
    std::string out;  // everything on standard output
};

// run_program: starts bin in cwd with exactly these arguments (argv[0] is
// the program name) and environment entries, waits, and collects its output.
// A file-size limit of 0 or more is set for the child, with SIGXFSZ ignored.
// With reader_gone, standard output is a pipe whose reader has closed (and
// SIGPIPE has its default action), as for "faxpost ... | head -1" once head
// has ended; a run ended by a signal says so in out.
RunResult run_program(const std::string &bin, const fs::path &cwd,
                      const std::vector<std::string> &args,
                      const std::vector<std::string> &env, long long fsize_limit = -1,
                      bool reader_gone = false);

// The banner as faxpost prints it when the output is not a terminal.
extern const char kBanner[];

// A host BBS site: SBBS/CTRL (SBBSCTRL), SBBS/DATA/MSGS, and the node
// folder NODE where faxpost runs, with INFILE and a fax program folder FAX.
class Site : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // run: faxpost in the node folder with TZ=UTC0, SBBSCTRL and STANDIN_LOG
    // set, plus any further entries (an entry "NAME" alone removes NAME).
    RunResult run(const std::vector<std::string> &args,
                  const std::vector<std::string> &more_env = {}, long long fsize_limit = -1,
                  bool reader_gone = false);

    // install_standin: the stand-in package program under this name in FAX.
    void install_standin(const std::string &name);
    // launches: the argument lists (argv[1..]) of every stand-in run, in order.
    std::vector<std::vector<std::string>> launches();

    fs::path msg_file(const std::string &name) { return msgs_ / name; }
    std::vector<std::string> msgs_listing();
    std::vector<std::string> infile_listing();

    fs::path root_, ctrl_, msgs_, node_, infile_, fax_, log_;
};
