// The built qhour program as a black box: run in a scratch folder with its
// output in a file, its QHOUR.TIM compared byte for byte, real signals sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_dir.h"
#include "support/test_files.h"
#include "support/test_files_posix.h"
#include "usage_text.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    bool exited = false;
    int status = -1;     // exit status, or the signal that ended it
    std::string output;
    long voluntary_switches = -1;   // times the program gave up the processor
};

std::string stamp_bytes(int32_t stamp)
{
    uint32_t v = static_cast<uint32_t>(stamp);
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

int32_t stamp_of(const std::string &bytes)
{
    if (bytes.size() != 4)
        return 0;
    uint32_t v = uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8 |
                 uint32_t(uint8_t(bytes[2])) << 16 | uint32_t(uint8_t(bytes[3])) << 24;
    return static_cast<int32_t>(v);
}

// Runs ARGV (qhour itself or a wrapper in front of it) in the current folder
// with standard output in "out.txt"; SIGINT ignored when asked, as a parent
// may leave it for its children; ENV ("NAME=value") added to its environment.
class ProgramRun {
public:
    // With reader_gone, standard output is a pipe whose reader has closed,
    // and SIGPIPE has its default action.
    ProgramRun(const std::vector<std::string> &argv, bool sigint_ignored = false,
               const std::vector<std::string> &env = {}, bool reader_gone = false)
    {
        int fds[2] = {-1, -1};
        if (reader_gone && pipe(fds) == 0)
            ::close(fds[0]);
        pid_ = fork();
        if (pid_ == 0) {
            int fd = reader_gone ? fds[1] : open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            ::close(fd);
            ::signal(SIGPIPE, SIG_DFL);
            ::signal(SIGINT, sigint_ignored ? SIG_IGN : SIG_DFL);
            for (const std::string &e : env)
                ::putenv(const_cast<char *>(e.c_str()));
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    // Waits for the end, at most LIMIT seconds (then the program is killed).
    Outcome finish(int limit = 60)
    {
        Outcome out;
        int status = 0;
        struct rusage usage {};
        auto deadline = Clock::now() + std::chrono::seconds(limit);
        while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "qhour did not finish in " << limit << " s";
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        out.voluntary_switches = usage.ru_nvcsw;
        out.exited = WIFEXITED(status);
        out.status = out.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        out.output = read_bytes("out.txt");
        return out;
    }
    // Waits until the output holds TEXT.
    bool wait_for_output(const std::string &text, int limit = 20)
    {
        auto deadline = Clock::now() + std::chrono::seconds(limit);
        while (read_bytes("out.txt").find(text) == std::string::npos) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void send(int sig) { kill(pid_, sig); }
    // Ends a run that is not meant to finish by itself.
    void stop()
    {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
};

const std::string kBanner = std::string(kQhourTitle) + "\r\n\r\n";

// The clock shown by the last pass, as hour and minute.
bool last_clock(const std::string &output, int &hour, int &minute)
{
    size_t pos = output.rfind("Current Time ");
    int second = 0;
    return pos != std::string::npos &&
           std::sscanf(output.c_str() + pos, "Current Time %2d:%2d:%2d\r", &hour, &minute,
                       &second) == 3;
}

int count_passes(const std::string &output)
{
    int n = 0;
    for (size_t pos = 0; (pos = output.find("Current Time ", pos)) != std::string::npos; ++pos)
        ++n;
    return n;
}

// The "Last Run" line for a time stamp, by the C library's UTC (the tests
// run with TZ=UTC0, where a time stamp is seconds since 1970 in UTC).
std::string last_run_line(time_t stamp)
{
    struct tm tm;
    gmtime_r(&stamp, &tm);
    char line[40];
    std::snprintf(line, sizeof line, "Last Run     %02d:%02d:%02d\r\n", tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return line;
}

int32_t now_stamp()
{
    return static_cast<int32_t>(std::time(nullptr));
}

class Program : public ::testing::Test {
protected:
    void SetUp() override { setenv("TZ", "UTC0", 1); }
    ScratchDir dir;
};

TEST_F(Program, UsageScreenBytes)
{
    Outcome out = ProgramRun({QHOUR_PROGRAM, "/?"}).finish();
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.status, 0);
    // Not a terminal: clearing the screen writes nothing.
    EXPECT_EQ(out.output, std::string("\r\n") + kQhourTitle + kQhourUsage);
    EXPECT_FALSE(std::filesystem::exists("QHOUR.TIM"));
}

// "--help" and "--version" as the first argument: the usage screen or the
// version line, status 0, and no wait. A QHOUR.TIM of a moment ago would
// otherwise hold the run for a quarter hour; it is neither read into a wait
// nor rewritten.
TEST_F(Program, HelpAndVersionNeverWait)
{
    const std::string fresh = stamp_bytes(now_stamp() - 5);
    const std::string usage = std::string("\r\n") + kQhourTitle + kQhourUsage;
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    const Case cases[] = {
        // "--help" adds what a sysop needs on this system; "/?" does not.
        {{"--help"}, usage + kQhourSystemHelp},
        {{"--help", "20"}, usage + kQhourSystemHelp},
        {{"/?"}, usage},
        {{"--version"}, "qhour (Velmar BBS tools) 1.0.0\n"},
        {{"--version", "/?"}, "qhour (Velmar BBS tools) 1.0.0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        ASSERT_TRUE(write_bytes("QHOUR.TIM", fresh));
        std::vector<std::string> argv = {QHOUR_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Outcome out = ProgramRun(argv).finish(20);
        ASSERT_TRUE(out.exited);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.output, c.output);
        EXPECT_EQ(read_bytes("QHOUR.TIM"), fresh);
    }
}

// Only as the first argument: "--help" later, or spelt otherwise, is read as
// a minute count of 0 (quarter-hour mode), as any other text is. An old
// QHOUR.TIM makes such a run finish in its first pass.
TEST_F(Program, HelpOnlyAsTheFirstArgument)
{
    for (const char *first : {"-help", "--HELP", "--versions"}) {
        SCOPED_TRACE(first);
        ASSERT_TRUE(write_bytes("QHOUR.TIM", stamp_bytes(now_stamp() - 1000)));
        Outcome out = ProgramRun({QHOUR_PROGRAM, first, "--help"}).finish();
        ASSERT_TRUE(out.exited);
        EXPECT_EQ(out.output.rfind(kBanner, 0), 0u) << out.output;
        EXPECT_EQ(count_passes(out.output), 1);
    }
}

// QHOUR.TIM more than 15 minutes old: the first pass finishes, with the error
// level of the time it shows, and the finishing time is stored.
TEST_F(Program, OldTimeFileFinishesAtOnce)
{
    int32_t last = now_stamp() - 1000;
    write_bytes("QHOUR.TIM", stamp_bytes(last));
    int32_t before = now_stamp();
    Outcome out = ProgramRun({QHOUR_PROGRAM}).finish();
    int32_t after = now_stamp();
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(count_passes(out.output), 1);
    std::string head = kBanner + last_run_line(last) + "Current Time ";
    EXPECT_EQ(out.output.substr(0, head.size()), head);
    EXPECT_EQ(out.output.size(), head.size() + 9);
    EXPECT_EQ(out.output.back(), '\r');
    int hour = -1, minute = -1;
    ASSERT_TRUE(last_clock(out.output, hour, minute));
    EXPECT_EQ(out.status, 10 * hour + minute / 6);
    // The clock shown is the C library's UTC time of the run.
    const int shown = hour * 60 + minute;
    EXPECT_TRUE(shown == before / 60 % 1440 || shown == after / 60 % 1440)
        << hour << ":" << minute;
    int32_t stored = stamp_of(read_bytes("QHOUR.TIM"));
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, after);
}

// Output nobody reads (the reader of a pipe has gone): qhour is not ended by
// SIGPIPE; it finishes, stores its time and returns its error level.
TEST_F(Program, OutputNobodyReadsEndsNothing)
{
    write_bytes("QHOUR.TIM", stamp_bytes(now_stamp() - 1000));
    int32_t before = now_stamp();
    Outcome out = ProgramRun({QHOUR_PROGRAM}, false, {}, true).finish();
    int32_t after = now_stamp();
    ASSERT_TRUE(out.exited) << "ended by signal " << out.status;
    int32_t stored = stamp_of(read_bytes("QHOUR.TIM"));
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, after);
    // The error level of a time within the run (TZ is UTC0 here).
    bool level_of_the_run = false;
    for (int32_t t = before; t <= after; ++t)
        level_of_the_run = level_of_the_run || out.status == 10 * (t / 3600 % 24) + t / 60 % 60 / 6;
    EXPECT_TRUE(level_of_the_run) << out.status;
}

// A last-run time that makes the run end on its own in about three seconds,
// and not in its first pass: 898 s ago outside a quarter-hour minute, 838 s
// ago early inside one.
int32_t last_run_for_short_wait()
{
    for (;;) {
        int32_t now = now_stamp();
        int minute = now / 60 % 60;
        int second = now % 60;
        int in_quarter = minute % 15;
        if (in_quarter == 0 && second <= 54)
            return now - 838;
        if (in_quarter != 0 && !(in_quarter == 14 && second > 54))
            return now - 898;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// A last-run time that makes the run end on its own in about twenty
// seconds, by the 900 s rule outside a quarter-hour minute or the 840 s rule
// inside one, with no change between the two on the way.
int32_t last_run_for_twenty_seconds()
{
    for (;;) {
        int32_t now = now_stamp();
        int minute = now / 60 % 60;
        int second = now % 60;
        int in_quarter = minute % 15;
        if (in_quarter == 0 && second <= 35)
            return now - 820;
        if (in_quarter != 0 && !(in_quarter == 14 && second > 35))
            return now - 880;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// About twenty real seconds of waiting: qhour gives up the processor about
// once a pass (a second), not at every timer tick (18 a second, some 380
// here). Counted by the kernel as the program's voluntary context switches.
TEST_F(Program, WakesAboutOnceASecond)
{
    write_bytes("QHOUR.TIM", stamp_bytes(last_run_for_twenty_seconds()));
    auto start = Clock::now();
    Outcome out = ProgramRun({QHOUR_PROGRAM}).finish();
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(out.exited);
    const int passes = count_passes(out.output);
    EXPECT_GE(passes, 19);
    EXPECT_LE(passes, 23);
    EXPECT_GE(took, 18.0);
    EXPECT_LE(out.voluntary_switches, 3 * took + 10)
        << passes << " passes in " << took << " s";
}

// Ctrl-Break while SIGINT is ignored ends only the pass's delay: the run goes
// on and finishes as usual.
TEST_F(Program, SigintIgnoredEndsOnlyTheDelay)
{
    write_bytes("QHOUR.TIM", stamp_bytes(last_run_for_short_wait()));
    ProgramRun run({QHOUR_PROGRAM}, true);
    ASSERT_TRUE(run.wait_for_output("Current Time "));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.send(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.send(SIGINT);
    int32_t before = now_stamp();
    Outcome out = run.finish();
    ASSERT_TRUE(out.exited) << "ended by signal " << out.status;
    EXPECT_GE(count_passes(out.output), 2);
    int hour = -1, minute = -1;
    ASSERT_TRUE(last_clock(out.output, hour, minute));
    EXPECT_EQ(out.status, 10 * hour + minute / 6);
    EXPECT_GE(stamp_of(read_bytes("QHOUR.TIM")), before);
}

// With SIGINT at its default, Ctrl-Break ends the program as the system's
// break handling does, and no last-run time is stored.
TEST_F(Program, SigintDefaultEndsTheProgram)
{
    std::string old = stamp_bytes(last_run_for_short_wait());
    write_bytes("QHOUR.TIM", old);
    ProgramRun run({QHOUR_PROGRAM});
    ASSERT_TRUE(run.wait_for_output("Current Time "));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.send(SIGINT);
    Outcome out = run.finish();
    EXPECT_FALSE(out.exited);
    EXPECT_EQ(out.status, SIGINT);
    EXPECT_EQ(read_bytes("QHOUR.TIM"), old);
}

// libfaketime's clock, shifted and sped up, is the clock QHOUR waits by.
std::string faketime_path()
{
    for (const char *candidate : {"/usr/bin/faketime", "/usr/local/bin/faketime"}) {
        if (access(candidate, X_OK) == 0)
            return candidate;
    }
    return "";
}

// tests/run-all sets VELMAR_REQUIRE_FAKETIME=1: there a missing faketime
// fails these tests instead of skipping them.
class UnderFaketime : public Program {
protected:
    void SetUp() override
    {
        Program::SetUp();
#ifdef QHOUR_SANITIZED
        GTEST_SKIP() << "libfaketime cannot be preloaded before the sanitizer runtime";
#endif
        faketime_ = faketime_path();
        library_ = faketime_library();
        if (faketime_.empty() || library_.empty()) {
            const char *required = std::getenv("VELMAR_REQUIRE_FAKETIME");
            if (required != nullptr && std::string(required) == "1")
                FAIL() << "faketime is not installed (apt-get install faketime)";
            GTEST_SKIP() << "faketime is not installed (apt-get install faketime)";
        }
    }
    std::string faketime_;
    std::string library_;
};

// The quarter hour seen at ten times the speed: the last run at 10:15:00, the
// clock starting at 10:29:57; the wait ends on the pass showing 10:30:00.
//
// One pass per fake second shows that the delay follows the fake clock: a
// delay by the real clock would let ten fake seconds go by per pass.
TEST_F(UnderFaketime, QuarterHour)
{
    // 2024-05-10 10:15:00 UTC.
    write_bytes("QHOUR.TIM", stamp_bytes(1715336100));
    Outcome out = ProgramRun({faketime_, "-f", "@2024-05-10 10:29:57 x10", QHOUR_PROGRAM}).finish();
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.status, 105);
    std::string expected = std::string(kBanner) +
                           "Last Run     10:15:00\r\n"
                           "Current Time 10:29:57\rCurrent Time 10:29:58\r"
                           "Current Time 10:29:59\rCurrent Time 10:30:00\r";
    EXPECT_EQ(out.output, expected);
    // The finish, some fake time after 10:30:00 and within its minute
    // (10:30:00 UTC is 1715337000).
    const int32_t stored = stamp_of(read_bytes("QHOUR.TIM"));
    EXPECT_GE(stored, 1715337000);
    EXPECT_LE(stored, 1715337059);
}

// A minute's wait at thirty times the speed: more than 60 fake seconds pass,
// one pass each, in about two real seconds.
TEST_F(UnderFaketime, MinutesMode)
{
    auto start = Clock::now();
    Outcome out = ProgramRun({faketime_, "-f", "@2024-05-10 23:58:30 x30", QHOUR_PROGRAM, "1"}).finish();
    ASSERT_TRUE(out.exited);
    EXPECT_NE(out.output.find("Waiting 1 minutes.\r\n\r\n"), std::string::npos);
    EXPECT_GE(count_passes(out.output), 40);
    EXPECT_LE(count_passes(out.output), 63);
    int hour = -1, minute = -1;
    ASSERT_TRUE(last_clock(out.output, hour, minute));
    EXPECT_EQ(hour * 100 + minute, 2359);
    EXPECT_EQ(out.status, 239);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 20.0)
        << "the wait did not follow the sped-up clock";
}

// Ctrl-Break cuts the pass's delay short. The clock runs a thousand times
// slower than real time, so a delay that runs its course takes more than a
// quarter of an hour of real time; with SIGINT ignored by the parent, only
// the break seen by the delay itself can bring the next pass within seconds.
TEST_F(UnderFaketime, SigintCutsTheDelayShort)
{
    ProgramRun run({QHOUR_PROGRAM, "5"}, true,
                   {"LD_PRELOAD=" + library_, "FAKETIME=@2024-05-10 10:20:00 x0.001"});
    ASSERT_TRUE(run.wait_for_output("Current Time 10:20:00\r"));
    // Sent until the second pass shows: one sent before the delay has set
    // up its break handling would be ignored like any other.
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (count_passes(read_bytes("out.txt")) < 2 && Clock::now() < deadline) {
        run.send(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::string output = read_bytes("out.txt");
    run.stop();
    EXPECT_GE(count_passes(output), 2) << "the break did not end the delay: " << output;
    EXPECT_EQ(output.substr(0, kBanner.size()), kBanner);
    EXPECT_NE(output.find("Waiting 5 minutes.\r\n\r\n"), std::string::npos) << output;
}

std::string bytes_of(std::initializer_list<unsigned char> b)
{
    return std::string(b.begin(), b.end());
}

// Past January 2038: the screen and the error level follow the clock, while
// QHOUR.TIM holds the low 32 bits of the finishing time and the wait across
// the wrap of those bits lasts as long as any other. TZ=UTC0.
TEST_F(UnderFaketime, PastJanuary2038)
{
    struct Case {
        const char *what;
        const char *clock;
        std::string file;   // QHOUR.TIM before
        const char *screen; // after the banner
        int level;
        std::string stored; // empty: checked as the pass shown, below
    } cases[] = {
        {"2040, 25 minutes after the last run", "2040-05-10 10:40:00",
         bytes_of({0xA4, 0x71, 0x56, 0x84}),   // 2040-05-10 10:15:00
         "Last Run     10:15:00\r\nCurrent Time 10:40:00\r", 106,
         bytes_of({0x80, 0x77, 0x56, 0x84})},  // 2040-05-10 10:40:00
        {"the last run before the wrap, the wait after it", "@2038-01-19 03:24:58 x10",
         bytes_of({0x08, 0xFF, 0xFF, 0x7F}),   // 2038-01-19 03:10:00
         "Last Run     03:10:00\r\nCurrent Time 03:24:58\rCurrent Time 03:24:59\r"
         "Current Time 03:25:00\rCurrent Time 03:25:01\r",
         34, ""},
        {"the quarter hour in 2040", "@2040-05-10 10:29:57 x10",
         bytes_of({0xA4, 0x71, 0x56, 0x84}),   // 2040-05-10 10:15:00
         "Last Run     10:15:00\r\nCurrent Time 10:29:57\rCurrent Time 10:29:58\r"
         "Current Time 10:29:59\rCurrent Time 10:30:00\r",
         105, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes("QHOUR.TIM", c.file);
        Outcome out = ProgramRun({QHOUR_PROGRAM}, false,
                                 {"LD_PRELOAD=" + library_, std::string("FAKETIME=") + c.clock})
                          .finish();
        ASSERT_TRUE(out.exited);
        EXPECT_EQ(out.status, c.level);
        EXPECT_EQ(out.output, kBanner + c.screen);
        const std::string stored = read_bytes("QHOUR.TIM");
        if (!c.stored.empty()) {
            EXPECT_EQ(stored, c.stored);
            continue;
        }
        // A sped-up clock may have moved on a little after the last pass;
        // the stored bytes lie a few seconds after the one shown.
        ASSERT_EQ(stored.size(), 4u);
        const uint32_t shown = c.level == 34 ? 0x8000028Du : 0x84567528u;
        const uint32_t after = static_cast<uint32_t>(stamp_of(stored)) - shown;
        EXPECT_LE(after, 5u) << "stored " << stamp_of(stored);
    }
}

// Between 02:00 and 03:00 on the first Sunday in April the time-zone rule
// counts daylight-saving time; a machine whose clock went over in March (the
// C library's rule given in TZ) shows its own clock and its error level, and
// stores the time stamp by the rule.
TEST_F(UnderFaketime, SpringHourShowsTheLocalClock)
{
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    write_bytes("QHOUR.TIM", bytes_of({0x58, 0xF3, 0xD1, 0x69}));   // 2026-04-05 00:30:00 EST
    Outcome out = ProgramRun({QHOUR_PROGRAM}, false,
                             {"LD_PRELOAD=" + library_, "FAKETIME=2026-04-05 02:30:00"})
                      .finish();
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.status, 25);
    EXPECT_EQ(out.output, kBanner + "Last Run     00:30:00\r\nCurrent Time 02:30:00\r");
    EXPECT_EQ(read_bytes("QHOUR.TIM"), bytes_of({0x68, 0x01, 0xD2, 0x69}));   // 06:30:00 UTC
}

// QHOUR.TIM a link to a file elsewhere. The sysop's own link is read and
// written through; one owned by anyone else counts as missing: the start
// time stands in for the last run, nothing is written through it, and the
// error level is still returned.
TEST_F(UnderFaketime, TimeFileLinkOfEitherOwner)
{
    const std::string last = stamp_bytes(1715335200); // 2024-05-10 10:00:00 UTC
    for (bool nobody : {false, true}) {
        std::filesystem::remove("QHOUR.TIM");
        std::filesystem::create_directories("elsewhere");
        write_bytes("elsewhere/TIME", last);
        if (!make_link(std::filesystem::absolute("elsewhere/TIME"), "QHOUR.TIM", nobody))
            GTEST_SKIP() << "cannot make a link owned by nobody here (needs root)";
        // A minute's wait at thirty times the speed, as in MinutesMode.
        Outcome out =
            ProgramRun({faketime_, "-f", "@2024-05-10 10:29:57 x30", QHOUR_PROGRAM, "1"}).finish();
        ASSERT_TRUE(out.exited);
        EXPECT_TRUE(std::filesystem::is_symlink("QHOUR.TIM"));
        const std::string head = std::string(kBanner) + "Waiting 1 minutes.\r\n\r\n" +
                                 (nobody ? "Last Run     10:29:57\r\n" : "Last Run     10:00:00\r\n");
        EXPECT_EQ(out.output.substr(0, head.size()), head);
        EXPECT_EQ(out.status, 105);
        const int32_t stored = stamp_of(read_bytes("elsewhere/TIME"));
        if (!nobody) {
            EXPECT_EQ(stored / 3600 % 24 * 100 + stored / 60 % 60, 1030);
        } else {
            EXPECT_EQ(read_bytes("elsewhere/TIME"), last);
        }
    }
}

} // namespace
