// faxpost as a black box under a clock of the test's choosing (faketime): a
// notice's date and the purge after January 2038, and in the hour on the
// first Sunday in April that the time-zone rule counts as daylight-saving
// time while the machine's clock does not jump then.
#include "run_harness.h"

#include <cstdlib>

namespace {

const char kPrefix[] = "\x01r\x01hVelmar FAX:\x01y ";

class UnderFaketime : public Site {
protected:
    void SetUp() override
    {
        Site::SetUp();
#ifdef FAXPOST_SANITIZED
        GTEST_SKIP() << "libfaketime cannot be preloaded before the sanitizer runtime";
#endif
        library_ = faketime_library();
        if (library_.empty()) {
            // tests/run-all asks for faketime: there its absence is a failure.
            const char *required = std::getenv("VELMAR_REQUIRE_FAKETIME");
            if (required != nullptr && std::string(required) == "1")
                FAIL() << "faketime is not installed (apt-get install faketime)";
            GTEST_SKIP() << "faketime is not installed (apt-get install faketime)";
        }
    }

    std::string library_;
};

struct Dated {
    const char *name;
    time_t mtime;   // the file's real last-write time, UTC seconds
};

// One run of type 8 (an attempted notice, no package) and its purge, with
// the clock standing still at the given local time: the notice carries that
// date and time, and the purge takes exactly the files dated before
// yesterday or yesterday (it is past 00:00:01).
TEST_F(UnderFaketime, NoticeAndPurgeAtTheClocksTime)
{
    struct Case {
        const char *what;
        const char *tz;
        const char *clock;   // local time, held still
        std::vector<Dated> files;
        const char *notice_date;
        int purged;
        std::vector<std::string> left;
    } cases[] = {
        {"2040", "TZ=UTC0", "2040-05-10 10:40:00",
         {{"STALE.DAT", 2220091200},      // 2040-05-08 12:00:00
          {"YESTERD.AY", 2220220799},     // 2040-05-09 23:59:59
          {"TODAY.DAT", 2220220800},      // 2040-05-10 00:00:00
          {"FUTURE.DAT", 2220307200},     // 2040-05-11 00:00:00
          {"OLD2026.DAT", 1767225600}},   // 2026-01-01 00:00:00
         "May 10, 2040 @ 10:40:00", 3, {"FUTURE.DAT", "TODAY.DAT"}},
        {"the spring hour, the clock in daylight-saving time since March",
         "TZ=EST5EDT,M3.2.0,M11.1.0", "2026-04-05 02:30:00",
         {{"YESTERD.AY", 1775318400},     // 2026-04-04 12:00:00 EDT
          {"TODAY.DAT", 1775361600}},     // 2026-04-05 00:00:00 EDT
         "Apr 05, 2026 @ 02:30:00", 1, {"TODAY.DAT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &e : fs::directory_iterator(infile_))
            fs::remove_all(e.path());
        fs::remove(msg_file("0042.MSG"));
        for (const Dated &f : c.files) {
            write_bytes(infile_ / f.name, "data");
            set_mtime(infile_ / f.name, f.mtime);
        }
        write_bytes(node_ / "FAXPEND.LST", "42\r\nLETTER.TXT\r\n555\r\n");
        // NO_FAKE_STAT: the files' dates are the real ones set above.
        RunResult r = run({"FAX", "/T=8"}, {c.tz, "LD_PRELOAD=" + library_,
                                            std::string("FAKETIME=") + c.clock,
                                            "NO_FAKE_STAT=1"});
        EXPECT_EQ(r.out, kBanner);
        EXPECT_EQ(r.status, c.purged);
        EXPECT_EQ(read_bytes(msg_file("0042.MSG")),
                  std::string(kPrefix) + "Your FAX was attempted on " + c.notice_date + "\r\n");
        EXPECT_EQ(infile_listing(), c.left);
    }
}

} // namespace
