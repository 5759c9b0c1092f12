// The notice timestamp and the notice writer, called directly: the catalogue
// byte for byte, appending, and the open-error message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "faxpost/notice.h"
#include "faxpost/run_state.h"
#include "shared/console.h"
#include "support/message_file_causes.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

TEST(NoticeTimestamp, TwentyThreeCharactersDayWithLeadingZero)
{
    const struct {
        dos::DateTime t;
        const char *text;
    } cases[] = {
        {{1995, 3, 5, 7, 4, 9}, "Mar 05, 1995 @ 07:04:09"},
        {{1995, 12, 25, 17, 30, 0}, "Dec 25, 1995 @ 17:30:00"},
        {{2000, 1, 1, 0, 0, 0}, "Jan 01, 2000 @ 00:00:00"},
        {{1980, 2, 29, 23, 59, 59}, "Feb 29, 1980 @ 23:59:59"},
        {{2038, 1, 19, 3, 14, 7}, "Jan 19, 2038 @ 03:14:07"},
        {{1901, 12, 13, 20, 45, 52}, "Dec 13, 1901 @ 20:45:52"},
        {{2026, 9, 9, 9, 9, 9}, "Sep 09, 2026 @ 09:09:09"},
    };
    const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const auto &c : cases) {
        char out[kTimestampSize];
        std::memset(out, 'Z', sizeof out);
        format_notice_timestamp(c.t, out);
        EXPECT_STREQ(out, c.text);
    }
    for (int m = 1; m <= 12; ++m) {
        char out[kTimestampSize];
        format_notice_timestamp({1999, m, 1, 0, 0, 0}, out);
        EXPECT_EQ(std::string(out, 3), months[m - 1]);
        EXPECT_EQ(std::strlen(out), 23u);
    }
}

// A data directory of our own with a MSGS folder, TZ fixed to UTC.
class NoticeWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/faxpost-notice-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directory(root_ / "MSGS");
        const char *tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (had_tz_)
            old_tz_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
        std::snprintf(g_data_dir, sizeof g_data_dir, "%s/", root_.c_str());
        g_data_dir_too_long = false;
    }
    void TearDown() override
    {
        if (had_tz_)
            setenv("TZ", old_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        g_data_dir[0] = '\0';
        fs::remove_all(root_);
    }
    // shown: what write_notice shows on the screen for USER and TEXT.
    static std::string shown(int16_t user, const char *text)
    {
        testing::internal::CaptureStdout();
        write_notice(user, text);
        con_flush();
        return testing::internal::GetCapturedStdout();
    }
    // open_error: the message for user 42's file under our MSGS folder.
    std::string open_error() const
    {
        return "\aError opening/creating " + root_.string() +
               "/MSGS\\0042.MSG for create/append access\r\n";
    }

    fs::path root_;
    bool had_tz_ = false;
    std::string old_tz_;
};

// The timestamp texts for each second from `from` to `to`, UTC.
std::vector<std::string> stamps_between(time_t from, time_t to)
{
    std::vector<std::string> out;
    for (time_t t = from; t <= to; ++t) {
        struct tm tm;
        gmtime_r(&t, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%b %d, %Y @ %H:%M:%S", &tm);
        out.push_back(buf);
    }
    return out;
}

TEST_F(NoticeWriter, CatalogueByteForByte)
{
    const std::string prefix = "\x01r\x01hVelmar FAX:\x01y ";
    time_t before = std::time(nullptr);
    post_notice(42, kAttemptedNotice);
    post_notice(42, kSentNotice);
    post_notice(42, kFailedNotice);
    time_t after = std::time(nullptr);

    std::string got = read_bytes(root_ / "MSGS" / "0042.MSG");
    ASSERT_EQ(got.size(), 69u + 64u + 63u);
    std::string attempted = got.substr(0, 69), sent = got.substr(69, 64), failed = got.substr(133);
    EXPECT_EQ(failed, prefix + "Your FAX attempt FAILED!  Please try again.\r\n");

    bool attempted_ok = false, sent_ok = false;
    for (const auto &s : stamps_between(before, after)) {
        attempted_ok |= attempted == prefix + "Your FAX was attempted on " + s + "\r\n";
        sent_ok |= sent == prefix + "Your FAX was SENT on " + s + "\r\n";
    }
    EXPECT_TRUE(attempted_ok) << attempted;
    EXPECT_TRUE(sent_ok) << sent;
}

TEST_F(NoticeWriter, FileNamesFromTheUserNumber)
{
    const struct {
        int16_t user;
        const char *name;
    } cases[] = {{0, "0000.MSG"}, {7, "0007.MSG"}, {42, "0042.MSG"}, {9999, "9999.MSG"},
                 {10000, "10000.MSG"}, {12345, "12345.MSG"}, {-1, "65535.MSG"},
                 {-32768, "32768.MSG"}};
    for (const auto &c : cases) {
        write_notice(c.user, "x");
        EXPECT_EQ(read_bytes(root_ / "MSGS" / c.name), "x") << c.name;
    }
}

TEST_F(NoticeWriter, AppendsBehindWhateverIsThere)
{
    const std::string old = std::string("old text without line end\x1a", 27);
    write_bytes(root_ / "MSGS" / "0007.MSG", old);
    write_notice(7, "first\r\n");
    write_notice(7, "second\r\n");
    EXPECT_EQ(read_bytes(root_ / "MSGS" / "0007.MSG"), old + "first\r\nsecond\r\n");
}

TEST_F(NoticeWriter, NewFileIsReadableAndWritable)
{
    write_notice(5, kFailedNotice);
    struct stat st;
    ASSERT_EQ(stat((root_ / "MSGS" / "0005.MSG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(st.st_size, 63);
}

// Every way the message file can fail to open gives the one open-error
// message and leaves what is there as it was: no MSGS folder is made, a
// read-only file is not written (by root neither), and a folder, a FIFO
// (which must not hold the writer waiting for a reader) or a link loop
// under the file's name is no file.
TEST_F(NoticeWriter, OpenErrorCauses)
{
    const fs::path msgs = root_ / "MSGS";
    const fs::path file = msgs / "0042.MSG";
    for (const MessageFileCause &c : message_file_causes()) {
        SCOPED_TRACE(c.cause);
        fs::remove_all(msgs);
        fs::create_directory(msgs);
        c.make(msgs, file);
        EXPECT_EQ(shown(42, "x"), open_error());
        EXPECT_TRUE(c.unchanged(msgs, file));
    }
}

// The path "<data directory>MSGS\0042.MSG" holds at most 255 characters; a
// longer one is never cut down to a shorter name (0042.MS is another file).
TEST_F(NoticeWriter, PathOverTheLimitIsNeverCut)
{
    struct Case {
        size_t dir_length;  // of the data directory; the path is 13 more
        bool written;
    };
    const Case cases[] = {{242, true}, {243, false}, {245, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dir_length);
        std::string dir = root_.string() + "/";
        const std::string folder = std::string(c.dir_length - dir.size(), 'D');
        dir += folder;
        // "...DDDMSGS\0042.MSG" is the file 0042.MSG in the folder DDD...DMSGS.
        const fs::path msgs = root_ / (folder + "MSGS");
        fs::create_directory(msgs);
        std::snprintf(g_data_dir, sizeof g_data_dir, "%s", dir.c_str());
        const std::string path = dir + "MSGS\\0042.MSG";
        ASSERT_EQ(path.size(), c.dir_length + 13);
        if (c.written) {
            EXPECT_EQ(shown(42, "x"), "");
            EXPECT_EQ(read_bytes(msgs / "0042.MSG"), "x");
        } else {
            EXPECT_EQ(shown(42, "x"),
                      "\aError opening/creating " + path + " for create/append access\r\n");
            EXPECT_TRUE(fs::is_empty(msgs));
        }
        fs::remove_all(msgs);
    }
}

} // namespace
