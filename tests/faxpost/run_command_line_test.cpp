// faxpost as a black box: the usage screen, the banner and the command line.
#include "run_harness.h"
#include "usage_text.h"

namespace {

const std::string kUsage = std::string("\r\n") + kFaxpostTitle + kFaxpostUsage;

using CommandLine = Site;

TEST_F(CommandLine, UsageScreenWhenFirstArgumentIsQuestion)
{
    // A list and a stale file lie ready: the usage screen touches neither.
    write_bytes(node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
    write_old_file(infile_ / "OLD.DAT", "x");

    for (const auto &args : std::vector<std::vector<std::string>>{
             {"/?"}, {"/?", "FAX", "/T=8"}, {"/?", "/?"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.status, 58);
    }
    EXPECT_TRUE(fs::exists(node_ / "FAXPEND.LST"));
    EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
    EXPECT_TRUE(msgs_listing().empty());
}

TEST_F(CommandLine, QuestionLaterOrOtherwiseIsNoUsageRequest)
{
    for (const auto &args : std::vector<std::vector<std::string>>{
             {}, {"FAX", "/?"}, {"/?x"}, {"/ ?"}, {"?"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.out, kBanner);
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(CommandLine, TooLongDirectoryStopsBeforeTheList)
{
    write_bytes(node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
    RunResult r = run({std::string(300, 'D'), "/T=8"});
    EXPECT_EQ(r.out, "\aERROR: FAX program path too long");
    EXPECT_EQ(r.status, 33);
    EXPECT_TRUE(fs::exists(node_ / "FAXPEND.LST"));
    EXPECT_TRUE(msgs_listing().empty());
}

} // namespace
