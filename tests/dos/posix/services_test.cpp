// The environment, the clock and the console on POSIX.
#include "dos/clock.h"
#include "dos/console.h"
#include "dos/environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks that put_env keeps the caller's array itself: after the value bytes are rewritten in
// place, get_env reports "two", and a forked shell inherits that same text.
TEST(Environment, PutKeepsTheCallersTextAndChildrenSeeIt) {
    static char entry[] = "DOSFILES_TEST=one";
    ASSERT_EQ(dos::put_env(entry), 0);
    ASSERT_NE(dos::get_env("DOSFILES_TEST"), nullptr);
    EXPECT_STREQ(dos::get_env("DOSFILES_TEST"), "one");
    // The entry is the caller's storage itself, as a DOS program's block is.
    std::memcpy(entry + std::strlen("DOSFILES_TEST="), "two", 3);
    EXPECT_STREQ(dos::get_env("DOSFILES_TEST"), "two");
    // A name that was never set gives nullptr, not an empty string.
    EXPECT_EQ(dos::get_env("DOSFILES_TEST_UNSET_NAME"), nullptr);

    // The shell's exit status is 0 only if DOSFILES_TEST=two is in its inherited environment; 127
    // means execl itself failed.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", "test \"$DOSFILES_TEST\" = two", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::unsetenv("DOSFILES_TEST");
}

// For each TZ, the returned fields are turned back into epoch seconds, which must lie between two
// time() readings taken around the call.
TEST(Clock, LocalTimeFollowsTheSystemClockAndTZ) {
    const char *old = std::getenv("TZ");
    std::string saved = old ? old : "";
    for (const char *tz : {"UTC0", "XYZ-5"}) {
        ::setenv("TZ", tz, 1);
        // "XYZ-5" is POSIX TZ syntax for five hours east of UTC, so local time runs 18000 s ahead.
        // For example, 12:00 UTC shows as 17:00.
        long offset = std::strcmp(tz, "UTC0") == 0 ? 0 : 5 * 3600;
        time_t before = ::time(nullptr);
        dos::DateTime dt;
        dos::get_local_time(dt);
        time_t after = ::time(nullptr);
        struct tm tm = {};
        tm.tm_year = dt.year - 1900;
        tm.tm_mon = dt.month - 1;
        tm.tm_mday = dt.day;
        tm.tm_hour = dt.hour;
        tm.tm_min = dt.minute;
        tm.tm_sec = dt.second;
        // timegm reads the fields as UTC without consulting TZ, so subtracting the offset gives
        // back the real instant: 17:00 minus 18000 s is 12:00.
        time_t shown = ::timegm(&tm) - offset;
        EXPECT_LE(before, shown) << tz;
        EXPECT_LE(shown, after) << tz;
    }
    // Restores or removes TZ, then tzset makes the C library read it again.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Runs body in a child whose standard output is fd, and returns what the
// child wrote there (read from reader).
std::string child_output(int fd, int reader, void (*body)()) {
    // Flushing before fork keeps buffered text from being written twice, once by each process.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd, STDOUT_FILENO);
        body();
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(reader, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(reader);
    return out;
}

void write_clear_write() {
    // The count of 6 carries the NUL and the 0x1A byte through, which a strlen-based write would
    // cut off.
    dos::console_write("A\r\n\x1a\0B", 6);
    dos::console_clear();
    dos::console_write("C", 1);
    dos::console_flush();
}

TEST(Console, BytesUnchangedAndNoClearingIntoAPipe) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // Seven bytes exactly: no newline translation, and console_clear writes nothing when stdout is
    // a pipe.
    EXPECT_EQ(child_output(p[1], p[0], write_clear_write), std::string("A\r\n\x1a\0BC", 7));
}

TEST(Console, ClearsATerminal) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::fflush(stdout);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(slave, STDOUT_FILENO);
        dos::console_clear();
        dos::console_write("X", 1);
        dos::console_flush();
        ::_exit(0);
    }
    ::close(slave);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<size_t>(n));
        // Eight bytes is the whole expected output (3 + 4 + 1), so reading stops there instead of
        // waiting for end of file on the master.
        if (out.size() >= 8) break;
    }
    ::close(master);
    EXPECT_EQ(out, "\x1b[H\x1b[2JX");
}

} // namespace
