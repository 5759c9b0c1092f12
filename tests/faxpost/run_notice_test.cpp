// faxpost as a black box: notices in the host's user message files. Type 8
// has no sender, so its runs write the attempted notices alone.
#include "run_harness.h"

namespace {

const char kPrefix[] = "\x01r\x01hVelmar FAX:\x01y ";

// The attempted notice for each second from `from` to `to`, at `offset`
// seconds east of UTC.
std::vector<std::string> attempted_between(time_t from, time_t to, long offset)
{
    std::vector<std::string> out;
    for (time_t t = from; t <= to; ++t) {
        time_t local = t + offset;
        struct tm tm;
        gmtime_r(&local, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%b %d, %Y @ %H:%M:%S", &tm);
        out.push_back(std::string(kPrefix) + "Your FAX was attempted on " + buf + "\r\n");
    }
    return out;
}

bool one_of(const std::string &got, const std::vector<std::string> &choices)
{
    for (const auto &c : choices)
        if (got == c)
            return true;
    return false;
}

using Notices = Site;

TEST_F(Notices, AppendedByteForByteBehindExistingContent)
{
    const std::string old("Hello from the sysop\r\n\x1a", 23);
    write_bytes(msg_file("0042.MSG"), old);
    write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\nB.TXT\r\n666\r\n");
    time_t before = std::time(nullptr);
    RunResult r = run({"FAX", "/T=8"});
    time_t after = std::time(nullptr);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 0);

    std::string got = read_bytes(msg_file("0042.MSG"));
    ASSERT_EQ(got.size(), old.size() + 2 * 69);
    EXPECT_EQ(got.substr(0, old.size()), old);
    auto choices = attempted_between(before, after, 0);
    EXPECT_TRUE(one_of(got.substr(old.size(), 69), choices)) << got;
    EXPECT_TRUE(one_of(got.substr(old.size() + 69), choices)) << got;
}

TEST_F(Notices, NewMessageFileAndLocalTimeOfTheZone)
{
    write_bytes(node_ / "FAXPEND.LST", "7\r\nA.TXT\r\n555\r\n");
    time_t before = std::time(nullptr);
    RunResult r = run({"FAX", "/T=32767"}, {"TZ=CET-1"});
    time_t after = std::time(nullptr);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(msgs_listing(), std::vector<std::string>{"0007.MSG"});
    std::string got = read_bytes(msg_file("0007.MSG"));
    EXPECT_TRUE(one_of(got, attempted_between(before, after, 3600))) << got;
}

// A write cut short by the file-size limit: the message, the bytes that did
// get written stay, and the run goes on with the next request.
TEST_F(Notices, ShortWriteIsReportedAndTheRunGoesOn)
{
    const std::string old(100, 'o');
    write_bytes(msg_file("0042.MSG"), old);
    write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\nB.TXT\r\n666\r\n");
    RunResult r = run({"FAX", "/T=8"}, {}, 120);
    const std::string error =
        "\aError writing 69 bytes to " + ctrl_.string() + "\\..\\DATA\\MSGS\\0042.MSG\r\n";
    EXPECT_EQ(r.out, kBanner + error + error);
    EXPECT_EQ(r.status, 0);
    std::string got = read_bytes(msg_file("0042.MSG"));
    ASSERT_EQ(got.size(), 120u);
    EXPECT_EQ(got.substr(0, 100), old);
    EXPECT_EQ(got.substr(100), (std::string(kPrefix) + "Your FAX was").substr(0, 20));
}

TEST_F(Notices, WithoutSbbsctrlTheNullPathIsUsed)
{
    // "(null)\..\DATA\" resolves, as DOS resolves it, to DATA\ right here.
    fs::create_directories(node_ / "DATA" / "MSGS");
    write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
    RunResult r = run({"FAX", "/T=8"}, {"SBBSCTRL"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(fs::file_size(node_ / "DATA" / "MSGS" / "0042.MSG"), 69u);
    EXPECT_TRUE(msgs_listing().empty());
}

// SBBSCTRL, "\..\DATA\" and "MSGS\0042.MSG" make the path, which holds at
// most 255 characters. A longer one fails every notice and is shown whole:
// cut down, it would name another file (0042.MS) or another folder.
TEST_F(Notices, TooLongSbbsctrlFailsEveryNoticeWithTheWholePath)
{
    // SBBS\CCC...C\..\DATA\ is SBBS\DATA\, the site's data directory.
    const std::string sbbs = ctrl_.parent_path().string() + "/";
    struct Case {
        size_t length;   // of SBBSCTRL
        bool written;
    };
    const Case cases[] = {
        {233, true},    // 255 characters
        {234, false},   // 256
        {sbbs.size() + 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        fs::remove_all(msgs_);
        fs::create_directory(msgs_);
        const std::string ctrl = sbbs + std::string(c.length - sbbs.size(), 'C');
        write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
        RunResult r = run({"FAX", "/T=8"}, {"SBBSCTRL=" + ctrl});
        EXPECT_EQ(r.status, 0);
        if (c.written) {
            EXPECT_EQ(r.out, kBanner);
            EXPECT_EQ(msgs_listing(), std::vector<std::string>{"0042.MSG"});
        } else {
            EXPECT_EQ(r.out, kBanner + ("\aError opening/creating " + ctrl +
                                        "\\..\\DATA\\MSGS\\0042.MSG for create/append access\r\n"));
            EXPECT_TRUE(msgs_listing().empty());
        }
    }
}

// Types without a sender: 8 and up write the attempted notice and start
// nothing; negative types do nothing for any request. The list is consumed
// and the purge runs either way.
TEST_F(Notices, TypesWithoutASender)
{
    for (const char *name : {"zfax", "bitfax", "convert", "qld001", "ccomsend", "sendafax",
                             "sendfax", "makefax", "bgfax"})
        install_standin(name);
    const struct {
        const char *option;
        uintmax_t notice_bytes;
    } cases[] = {{"/T=8", 2 * 69}, {"/T=32767", 2 * 69}, {"/T=-1", 0}, {"/T=-32768", 0},
                 {"/T=65535", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        fs::remove(msg_file("0042.MSG"));
        write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\nB.TXT\r\n666\r\n");
        write_old_file(infile_ / "OLD.DAT", "x");
        RunResult r = run({"FAX", c.option});
        EXPECT_EQ(r.out, kBanner);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(node_ / "FAXPEND.LST"));
        EXPECT_FALSE(fs::exists(infile_ / "OLD.DAT"));
        EXPECT_TRUE(launches().empty());
        if (c.notice_bytes == 0)
            EXPECT_FALSE(fs::exists(msg_file("0042.MSG")));
        else
            EXPECT_EQ(fs::file_size(msg_file("0042.MSG")), c.notice_bytes);
    }
}

} // namespace
