// The wait run with a clock, console and delay of the test's own: each
// simulated wait, however many minutes, takes milliseconds. QHOUR.TIM is a
// real file in a scratch folder.
#include "qhour/wait_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "dos/environment.h"
#include "qhour/time_file.h"
#include "scratch_dir.h"
#include "support/test_files.h"
#include "usage_text.h"

namespace {

// A simulated machine: the clock moves one second per delay (and, where a test
// asks, one second after every reading); the screen collects all output.
struct FakeWait {
    int64_t clock = 0;   // full-width time stamp
    bool tick_on_read = false;
    int reads = 0;
    int delays = 0;
    std::string screen;
    std::function<void(FakeWait &)> after_delay;
    // The machine's local clock for a stamp; by default UTC, as the tests'
    // TZ=UTC0 has it.
    std::function<dos::DateTime(int64_t)> local_clock;
};

int64_t fake_now(void *ctx, dos::DateTime *local)
{
    auto &f = *static_cast<FakeWait *>(ctx);
    ++f.reads;
    int64_t now = f.clock;
    if (f.tick_on_read)
        ++f.clock;
    if (local != nullptr) {
        if (f.local_clock) {
            *local = f.local_clock(now);
        } else {
            // The C library's own UTC split, not the rule under test.
            time_t t = static_cast<time_t>(now);
            struct tm utc {};
            gmtime_r(&t, &utc);
            *local = dos::DateTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                                   utc.tm_hour,        utc.tm_min,     utc.tm_sec};
        }
    }
    return now;
}

int64_t fake_era(void *ctx)
{
    return static_cast<FakeWait *>(ctx)->clock;
}

void fake_clear(void *ctx)
{
    static_cast<FakeWait *>(ctx)->screen += "<clear>";
}

void fake_show(void *ctx, const char *text)
{
    static_cast<FakeWait *>(ctx)->screen += text;
}

void fake_delay(void *ctx, uint16_t ms)
{
    auto &f = *static_cast<FakeWait *>(ctx);
    EXPECT_EQ(ms, 1000);
    ++f.delays;
    ++f.clock;
    if (f.after_delay)
        f.after_delay(f);
    if (f.delays > 200000) {
        ADD_FAILURE() << "the wait does not end";
        f.clock -= 1000000;   // set the clock back: every mode ends at once
    }
}

// A time of day on 2024-05-10, as the time stamp TZ=UTC0 gives it: that
// day's midnight is 1715299200 seconds after 1970-01-01.
int32_t at(int hour, int minute, int second)
{
    return 1715299200 + 3600 * hour + 60 * minute + second;
}

std::string stamp_bytes(int64_t stamp)
{
    uint32_t v = static_cast<uint32_t>(stamp);
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// The last "Current Time" shown, as "HH:MM:SS".
std::string last_clock(const std::string &screen)
{
    size_t pos = screen.rfind("Current Time ");
    if (pos == std::string::npos)
        return "";
    return screen.substr(pos + 13, 8);
}

int count_passes(const std::string &screen)
{
    int n = 0;
    for (size_t pos = 0; (pos = screen.find("Current Time ", pos)) != std::string::npos; ++pos)
        ++n;
    return n;
}

class WaitRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        static char tz[] = "TZ=UTC0";
        dos::put_env(tz);
    }

    int run(std::vector<const char *> args)
    {
        args.insert(args.begin(), "QHOUR");
        WaitServices svc{fake_now, fake_era, fake_clear, fake_show, fake_delay, &fake};
        return wait_run(static_cast<int>(args.size()), args.data(), svc);
    }

    ScratchDir dir;
    FakeWait fake;
};

TEST_F(WaitRun, UsageScreenOnlyForExactlySlashQuestion)
{
    fake.clock = at(10, 0, 0);
    EXPECT_EQ(run({"/?"}), kUsageStatus);
    EXPECT_EQ(fake.screen, std::string("<clear>\r\n") + kQhourTitle + kQhourUsage);
    EXPECT_EQ(fake.reads, 0) << "the clock is not touched";
    EXPECT_FALSE(std::filesystem::exists(kTimeFileName)) << "QHOUR.TIM is not touched";
}

// Anything but "/?" is a minute count; these all read as 0: quarter-hour
// mode, no "Waiting" line. A file 25 minutes old ends the run at once.
TEST_F(WaitRun, OtherArgumentsRunInQuarterHourMode)
{
    for (const char *arg : {"/?x", "/X", "abc", "0", " -0", "/T=5"}) {
        SCOPED_TRACE(arg);
        fake = FakeWait{};
        fake.clock = at(10, 40, 0);
        write_bytes(kTimeFileName, stamp_bytes(at(10, 15, 0)));
        EXPECT_EQ(run({arg}), 106);
        EXPECT_EQ(fake.screen, std::string("<clear>") + kQhourTitle +
                                   "\r\n\r\nLast Run     10:15:00\r\nCurrent Time 10:40:00\r");
    }
}

struct Example {
    const char *name;
    bool has_file;
    int32_t last_run;
    int32_t start;
    const char *last_run_shown;
    const char *finish;   // the last clock shown
    int level;
};

// The typical runs of a batch file, one clock second per pass.
TEST_F(WaitRun, QuarterHourExamples)
{
    const Example examples[] = {
        {"on the quarter hour", true, at(10, 15, 0), at(10, 17, 0), "10:15:00", "10:30:00", 105},
        {"more than 15 minutes ago", true, at(10, 15, 0), at(10, 40, 0), "10:15:00", "10:40:00",
         106},
        {"quarter hour too soon", true, at(10, 35, 5), at(10, 35, 10), "10:35:05", "10:50:06",
         108},
        {"no QHOUR.TIM", false, 0, at(10, 5, 0), "10:05:00", "10:20:01", 103},
        // Each quarter-hour minute ends a wait, not only :00 and :30.
        {"ends at :15", true, at(10, 0, 50), at(10, 2, 0), "10:00:50", "10:15:00", 102},
        {"ends at :45", true, at(10, 30, 30), at(10, 31, 0), "10:30:30", "10:45:00", 107},
        // 840 s exactly is not more than 840 s: the next second ends it.
        {"840 s is not enough", true, at(10, 16, 0), at(10, 17, 0), "10:16:00", "10:30:01",
         105},
        {"late in the quarter-hour minute", true, at(10, 16, 30), at(10, 17, 0), "10:16:30",
         "10:30:31", 105},
    };
    for (const Example &ex : examples) {
        SCOPED_TRACE(ex.name);
        fake = FakeWait{};
        std::filesystem::remove(kTimeFileName);
        if (ex.has_file)
            write_bytes(kTimeFileName, stamp_bytes(ex.last_run));
        fake.clock = ex.start;
        EXPECT_EQ(run({}), ex.level);
        EXPECT_EQ(last_clock(fake.screen), ex.finish);
        EXPECT_EQ(fake.screen.find("Waiting"), std::string::npos);
        const std::string last_line = std::string("Last Run     ") + ex.last_run_shown + "\r\n";
        EXPECT_NE(fake.screen.find(last_line), std::string::npos) << fake.screen.substr(0, 120);
        // The finishing time is stored (the clock stands still after the last pass).
        EXPECT_EQ(read_bytes(kTimeFileName), stamp_bytes(fake.clock));
        EXPECT_EQ(fake.delays + 1, count_passes(fake.screen));
    }
}

TEST_F(WaitRun, EveryPassRewritesTheClockLine)
{
    write_bytes(kTimeFileName, stamp_bytes(at(10, 15, 0)));
    fake.clock = at(10, 29, 58);
    EXPECT_EQ(run({}), 105);
    EXPECT_EQ(fake.screen, std::string("<clear>") + kQhourTitle +
                               "\r\n\r\nLast Run     10:15:00\r\n"
                               "Current Time 10:29:58\rCurrent Time 10:29:59\r"
                               "Current Time 10:30:00\r");
}

// Minutes mode counts from the start of the wait, whatever the quarter hour
// or QHOUR.TIM says; "Last Run" still shows the previous finish.
TEST_F(WaitRun, MinutesMode)
{
    struct Case {
        const char *arg;
        int32_t start;
        const char *finish;
        int level;
    } cases[] = {
        {"5", at(10, 13, 0), "10:18:01", 103},     // across 10:15, file far older than 900 s
        {"20", at(10, 14, 30), "10:34:31", 105},   // across two quarter hours and 900 s
        {" +20xyz", at(10, 14, 30), "10:34:31", 105},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        fake = FakeWait{};
        write_bytes(kTimeFileName, stamp_bytes(at(9, 0, 0)));
        fake.clock = c.start;
        EXPECT_EQ(run({c.arg, "ignored"}), c.level);
        EXPECT_EQ(last_clock(fake.screen), c.finish);
        std::string head = std::string("<clear>") + kQhourTitle + "\r\n\r\nWaiting " +
                           (c.arg[0] == '5' ? "5" : "20") +
                           " minutes.\r\n\r\nLast Run     09:00:00\r\nCurrent Time ";
        EXPECT_EQ(fake.screen.substr(0, head.size()), head);
        EXPECT_EQ(read_bytes(kTimeFileName), stamp_bytes(fake.clock));
    }
}

TEST_F(WaitRun, MinuteCountWrapsAt32Bits)
{
    struct Case {
        const char *arg;
        const char *waiting;
        int passes;   // seconds waited + 1
    } cases[] = {
        {"-5", "Waiting 4294967291 minutes.", 0},   // 300 s short of 2^32 minutes: endless
        {"4294967297", "Waiting 1 minutes.", 62},
        {"71582789", "Waiting 71582789 minutes.", 46},   // x 60 wraps to 44 s
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        fake = FakeWait{};
        fake.clock = at(10, 1, 0);
        if (c.passes == 0) {
            // -300 s modulo 2^32: a day goes by without an end, and only a
            // clock set back to less than 300 s before the start ends it.
            fake.after_delay = [](FakeWait &f) {
                if (f.delays == 86400)
                    f.clock = at(10, 0, 0);
            };
        }
        run({c.arg});
        EXPECT_NE(fake.screen.find(c.waiting), std::string::npos);
        if (c.passes != 0)
            EXPECT_EQ(count_passes(fake.screen), c.passes);
        else
            EXPECT_EQ(fake.delays, 86400);
    }
}

// A reference time after the current time is a very long elapsed time.
TEST_F(WaitRun, ClockBehindTheReferenceEndsTheWait)
{
    // QHOUR.TIM in the future: the first pass finishes.
    write_bytes(kTimeFileName, stamp_bytes(at(10, 20, 0)));
    fake.clock = at(10, 10, 0);
    EXPECT_EQ(run({}), 101);
    EXPECT_EQ(fake.delays, 0);

    // The clock is set back during a quarter-hour wait.
    fake = FakeWait{};
    write_bytes(kTimeFileName, stamp_bytes(at(10, 15, 0)));
    fake.clock = at(10, 17, 0);
    fake.after_delay = [](FakeWait &f) {
        if (f.delays == 5)
            f.clock = at(10, 0, 0);
    };
    EXPECT_EQ(run({}), 100);
    EXPECT_EQ(fake.delays, 5);

    // And during a minutes wait.
    fake = FakeWait{};
    fake.clock = at(10, 17, 0);
    fake.after_delay = [](FakeWait &f) {
        if (f.delays == 3)
            f.clock = at(9, 59, 0);
    };
    EXPECT_EQ(run({"10"}), 99);
    EXPECT_EQ(fake.delays, 3);
}

TEST_F(WaitRun, ErrorLevelAtTheEndsOfTheDay)
{
    struct Case {
        int hour, minute, second, level;
    } cases[] = {
        {0, 0, 0, 0},      {0, 5, 59, 0},     {0, 6, 0, 1},     {2, 30, 0, 25},
        {17, 0, 0, 170},   {23, 53, 59, 238}, {23, 54, 0, 239}, {23, 59, 59, 239},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hour * 100 + c.minute);
        fake = FakeWait{};
        fake.clock = at(c.hour, c.minute, c.second);
        write_bytes(kTimeFileName, stamp_bytes(fake.clock - 1000));
        EXPECT_EQ(run({}), c.level);
        EXPECT_EQ(fake.delays, 0);
        EXPECT_EQ(error_level(c.hour, c.minute), c.level);
    }
}

// The error level comes from the clock shown in the last pass, not from the
// readings the end rules take after it.
TEST_F(WaitRun, ErrorLevelFromTheClockShown)
{
    write_bytes(kTimeFileName, stamp_bytes(at(10, 14, 59)));
    fake.clock = at(10, 29, 59);
    fake.tick_on_read = true;   // each reading is a second later than the one before
    EXPECT_EQ(run({}), 104);
    EXPECT_EQ(last_clock(fake.screen), "10:29:59");
    EXPECT_EQ(fake.delays, 0);
    // Start reads nothing (the file opened); the pass reads twice (shown,
    // 900 s rule); the finish reads once more, after the open.
    EXPECT_EQ(fake.reads, 3);
    EXPECT_EQ(read_bytes(kTimeFileName), stamp_bytes(at(10, 30, 1)));
}

// The 840 s rule takes a fresh reading too: the pass shown at 10:30:00 is
// exactly 840 s after the last run, but its own reading is a second later.
TEST_F(WaitRun, QuarterMinuteRuleUsesFreshReading)
{
    write_bytes(kTimeFileName, stamp_bytes(at(10, 16, 0)));
    fake.clock = at(10, 30, 0);
    fake.tick_on_read = true;
    EXPECT_EQ(run({}), 105);
    EXPECT_EQ(last_clock(fake.screen), "10:30:00");
    EXPECT_EQ(fake.delays, 0);
    EXPECT_EQ(fake.reads, 4);   // shown, 900 s rule, 840 s rule, stored
}

TEST_F(WaitRun, TimeFileIsBinary)
{
    // A finishing time whose bytes are 0Dh 0Ah 0Dh 1Ah.
    const int32_t finish = 0x1A0D0A0D;
    const std::string bytes("\x0D\x0A\x0D\x1A", 4);
    write_bytes(kTimeFileName, stamp_bytes(finish - 5000));
    fake.clock = finish;
    run({});
    EXPECT_EQ(read_bytes(kTimeFileName), bytes);

    int32_t back = 0;
    ASSERT_TRUE(time_file_read(back));
    EXPECT_EQ(back, finish);

    // The next run reads it back unchanged and shows it as "Last Run".
    fake = FakeWait{};
    fake.clock = finish + 10;
    // 0x1A0D0A0D is 1983-11-07 14:09:17 UTC.
    const std::string line = "Last Run     14:09:17\r\n";
    fake.after_delay = [](FakeWait &f) { f.clock += 1000; };   // end it on the 900 s rule
    run({});
    EXPECT_NE(fake.screen.find(line), std::string::npos);
    EXPECT_EQ(fake.delays, 1);
}

// A QHOUR.TIM of fewer than four bytes counts as one that cannot be opened:
// the start time is the last-run time; the finish writes a whole one.
TEST_F(WaitRun, ShortTimeFileUsesTheStartTime)
{
    for (const std::string &bytes : {std::string(), std::string("\x01\x02\x03", 3)}) {
        SCOPED_TRACE(bytes.size());
        fake = FakeWait{};
        write_bytes(kTimeFileName, bytes);
        fake.clock = at(10, 5, 0);
        EXPECT_EQ(run({}), 103);
        EXPECT_NE(fake.screen.find("Last Run     10:05:00\r\n"), std::string::npos);
        EXPECT_EQ(last_clock(fake.screen), "10:20:01");
        EXPECT_EQ(read_bytes(kTimeFileName), stamp_bytes(at(10, 20, 1)));
    }
}

// A read-only QHOUR.TIM is read but never written, whoever runs the program
// (root included); the error level is returned all the same.
TEST_F(WaitRun, ReadOnlyTimeFileIsNotWritten)
{
    const std::string old = stamp_bytes(at(9, 0, 0));
    write_bytes(kTimeFileName, old);
    std::filesystem::permissions(kTimeFileName,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    fake.clock = at(10, 40, 0);
    EXPECT_EQ(run({}), 106);
    EXPECT_NE(fake.screen.find("Last Run     09:00:00\r\n"), std::string::npos);
    EXPECT_EQ(read_bytes(kTimeFileName), old);
}

// A lower-case qhour.tim left by Unix tools is the same file.
TEST_F(WaitRun, TimeFileNameHasNoCase)
{
    write_bytes("qhour.tim", stamp_bytes(at(10, 15, 0)));
    fake.clock = at(10, 40, 0);
    EXPECT_EQ(run({}), 106);
    EXPECT_NE(fake.screen.find("Last Run     10:15:00\r\n"), std::string::npos);
    EXPECT_EQ(read_bytes("qhour.tim"), stamp_bytes(at(10, 40, 0)));
}

std::string bytes_of(std::initializer_list<unsigned char> b)
{
    return std::string(b.begin(), b.end());
}

// Past January 2038 the shown times and the error level come from the full
// width time, while QHOUR.TIM keeps its four bytes (the low 32 bits) and the
// elapsed time is worked out on them, modulo 2^32, across the wrap as well.
TEST_F(WaitRun, PastJanuary2038)
{
    struct Case {
        const char *what;
        const char *arg;
        std::string file;       // QHOUR.TIM before, empty: none
        int64_t start;          // time stamp (UTC)
        const char *screen;     // after the banner
        int level;
        std::string stored;
    } cases[] = {
        {"2040, 25 minutes after the last run", nullptr, bytes_of({0xA4, 0x71, 0x56, 0x84}),
         2220259200,   // 2040-05-10 10:40:00
         "Last Run     10:15:00\r\nCurrent Time 10:40:00\r", 106,
         bytes_of({0x80, 0x77, 0x56, 0x84})},
        {"the last run before the wrap, the wait after it", nullptr,
         bytes_of({0x08, 0xFF, 0xFF, 0x7F}), 2147484298,   // 2038-01-19 03:24:58
         "Last Run     03:10:00\r\nCurrent Time 03:24:58\rCurrent Time 03:24:59\r"
         "Current Time 03:25:00\rCurrent Time 03:25:01\r",
         34, bytes_of({0x8D, 0x02, 0x00, 0x80})},
        {"a minute in 2040, across midnight", "1", "", 2220307170,   // 2040-05-10 23:59:30
         nullptr, 0, bytes_of({0x1F, 0x33, 0x57, 0x84})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeWait{};
        std::filesystem::remove(kTimeFileName);
        if (!c.file.empty())
            write_bytes(kTimeFileName, c.file);
        fake.clock = c.start;
        int level = c.arg ? run({c.arg}) : run({});
        EXPECT_EQ(level, c.level);
        if (c.screen != nullptr)
            EXPECT_EQ(fake.screen, std::string("<clear>") + kQhourTitle + "\r\n\r\n" + c.screen);
        else
            EXPECT_EQ(last_clock(fake.screen), "00:00:31");
        EXPECT_EQ(read_bytes(kTimeFileName), c.stored);
    }
}

// The shown time and the error level are the machine's local clock, even in
// the hour between 02:00 and 03:00 on the first Sunday in April that the
// time-zone rule counts as daylight-saving time while the machine's clock
// (here: in daylight-saving time since March) does not jump then. The time
// stamps, stored and compared, keep the rule.
TEST_F(WaitRun, SpringHourShowsTheLocalClock)
{
    static char tz[] = "TZ=EST5EDT";
    dos::put_env(tz);
    // 2026-04-05 00:30:00 EST by the rule, an hour before the clock below.
    write_bytes(kTimeFileName, bytes_of({0x58, 0xF3, 0xD1, 0x69}));
    // 2026-04-05 02:30:00 EDT by the rule, the time stamp of the clock below.
    const int64_t at_0230 = 1775370600;
    fake.clock = at_0230;
    fake.local_clock = [at_0230](int64_t stamp) {
        return dos::DateTime{2026, 4, 5, 2, 30, static_cast<int>(stamp - at_0230)};
    };
    EXPECT_EQ(run({}), 25);
    EXPECT_EQ(fake.screen, std::string("<clear>") + kQhourTitle +
                               "\r\n\r\nLast Run     00:30:00\r\nCurrent Time 02:30:00\r");
    EXPECT_EQ(read_bytes(kTimeFileName), bytes_of({0x68, 0x01, 0xD2, 0x69}));
}

} // namespace
