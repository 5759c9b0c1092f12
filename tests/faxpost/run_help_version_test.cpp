// faxpost as a black box: "--help" and "--version", first argument only,
// like "/?". Neither reads the list, purges or starts anything.
#include "run_harness.h"
#include "usage_text.h"

namespace {

using HelpVersion = Site;

TEST_F(HelpVersion, FirstArgumentShowsTheScreenWithStatusZero)
{
    write_bytes(node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
    write_old_file(infile_ / "OLD.DAT", "x");
    install_standin("zfax");
    const std::string usage = std::string("\r\n") + kFaxpostTitle + kFaxpostUsage;
    // "--help" adds what a sysop needs on this system after the usage screen.
    const std::string help = usage + kFaxpostSystemHelp;
    const std::string version = "faxpost (Velmar BBS tools) 1.0.0\n";

    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--help"}, help},
        {{"--help", "FAX", "/T=0"}, help},
        {{"--version"}, version},
        {{"--version", "--help"}, version},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " (" + std::to_string(c.args.size()) + " arguments)");
        RunResult r = run(c.args, {"FAXPOST_LOG=" + (root_ / "run.log").string()});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(read_bytes(node_ / "FAXPEND.LST"), "42\r\nDOC.TXT\r\n555\r\n");
    EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
    EXPECT_TRUE(launches().empty());
    EXPECT_TRUE(msgs_listing().empty());
    EXPECT_FALSE(fs::exists(root_ / "run.log"));
}

// Later, "--help" holds no '/' and is a directory argument like any other;
// "/?" keeps its own status of 58.
TEST_F(HelpVersion, OnlyTheFirstArgumentCounts)
{
    write_bytes(node_ / "FAXPEND.LST", "42\r\n");
    RunResult r = run({"/T=8", "--help"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(node_ / "FAXPEND.LST"));

    // "/?" stays the usage screen alone.
    r = run({"/?"});
    EXPECT_EQ(r.out, std::string("\r\n") + kFaxpostTitle + kFaxpostUsage);
    EXPECT_EQ(r.status, 58);
}

} // namespace
