// faxpost as a black box: the usage screen, the banner and the command line.
#include "run_harness.h"

namespace {

const char kUsage[] =
    "\r\nVelmar FAX Callout Utility - sends queued BBS faxes"
    "\r\n\r\nUsage  : FAXPOST (FAX Program Path) [/options]"
    "\r\nOptions:\r\n"
    "\r\n/A[TTEMPTS]=x  Where x is the number of times to attempt to send a fax"
    "\r\n               <default=10>"
    "\r\n/T[YPE]=x      Where x is the type of FAX program you're using: \r\n"
    "               0 = ZFAX v2.xx          1 = ZFAX v3.xx\r\n"
    "               2 = BitFax              3 = QuickLink II\r\n"
    "               4 = The Complete PC FAX 5 = FaxTalk Plus\r\n"
    "               6 = MultiExpressFAX     7 = BGFAX v1.3x\r\n\r\n";

using CommandLine = Site;

TEST_F(CommandLine, UsageScreenWhenFirstArgumentIsQuestion)
{
    // A list and a stale file lie ready: the usage screen touches neither.
    write_bytes(node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
    write_bytes(infile_ / "OLD.DAT", "x");
    set_mtime(infile_ / "OLD.DAT", std::time(nullptr) - 10 * 86400);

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
