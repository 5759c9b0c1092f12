// faxpost as a black box: the pending-fax list. Type 2 (one bitfax launch
// per request, "-f<document> -p<number>") shows exactly what was read.
#include "run_harness.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using Launches = std::vector<std::vector<std::string>>;

using PendingList = Site;

TEST_F(PendingList, LinesPairsAndTrimming)
{
    const std::string d77(77, 'D'), d78(78, 'E');
    const struct {
        const char *what;
        std::string list;
        const char *msg_file; // where the attempted notices go
        Launches launches;
    } cases[] = {
        {"CR LF", "42\r\nC:\\DOCS\\LETTER.TXT\r\n555-1234\r\n", "0042.MSG",
         {{"-fC:\\DOCS\\LETTER.TXT", "-p555-1234"}}},
        {"LF only", "7\nDOC.TXT\n555\n", "0007.MSG", {{"-fDOC.TXT", "-p555"}}},
        {"no line end after the last number", "42\r\nDOC.TXT\r\n555", "", {}},
        {"0x1A after the last line end", "42\r\nDOC.TXT\r\n555\r\n\x1a", "0042.MSG",
         {{"-fDOC.TXT", "-p555"}}},
        {"TAB comment, trailing blanks", "42\r\nDOC.TXT   \r\n555-1234\tcall after six\r\n",
         "0042.MSG", {{"-fDOC.TXT", "-p555-1234"}}},
        {"leading blanks stay", "42\r\n  DOC.TXT\r\n555\r\n", "0042.MSG",
         {{"-f", "DOC.TXT", "-p555"}}},
        {"trailing high byte", "42\r\nDOC.TXT\xe9\r\n555\x80\r\n", "0042.MSG",
         {{"-fDOC.TXT", "-p555"}}},
        {"77 characters fit", "42\r\n" + d77 + "\r\n555\r\n", "0042.MSG", {{"-f" + d77, "-p555"}}},
        // 78 characters and CR fill the 79 bytes; the LF is the next line, an
        // empty fax number, and "555" becomes an unpaired document path.
        {"78 characters are split", "42\r\n" + d78 + "\r\n555\r\n", "0042.MSG", {{"-f" + d78, "-p"}}},
        {"a blank line shifts the pairing", "42\r\nA.TXT\r\n\r\n555\r\nB.TXT\r\n666\r\n",
         "0042.MSG", {{"-fA.TXT", "-p"}, {"-f555", "-pB.TXT"}}},
        {"unpaired last line", "42\r\nA.TXT\r\n555\r\nB.TXT\r\n", "0042.MSG", {{"-fA.TXT", "-p555"}}},
        {"NUL ends a line's text", std::string("42\r\nAB\0CD\r\n555\r\n", 16), "0042.MSG",
         {{"-fAB", "-p555"}}},
        {"user number -1", "-1\r\nD\r\nN\r\n", "65535.MSG", {{"-fD", "-pN"}}},
        {"user number without digits", "SYSOP\r\nD\r\nN\r\n", "0000.MSG", {{"-fD", "-pN"}}},
        {"user number 10000", " +10000\r\nD\r\nN\r\n", "10000.MSG", {{"-fD", "-pN"}}},
        {"empty file", "", "", {}},
        {"user number alone", "42\r\n", "", {}},
    };
    install_standin("bitfax");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(node_ / "FAXPEND.LST", c.list);
        fs::remove(log_);
        for (const auto &name : msgs_listing())
            fs::remove(msgs_ / name);

        RunResult r = run({"FAX", "/T=2"});
        EXPECT_EQ(r.out, kBanner);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(fs::exists(node_ / "FAXPEND.LST"));
        EXPECT_EQ(launches(), c.launches);
        if (c.launches.empty()) {
            EXPECT_TRUE(msgs_listing().empty());
        } else {
            EXPECT_EQ(msgs_listing(), std::vector<std::string>{c.msg_file});
            EXPECT_EQ(fs::file_size(msg_file(c.msg_file)), 69u * c.launches.size());
        }
    }
}

TEST_F(PendingList, NoListEndsQuietlyWithoutPurge)
{
    write_old_file(infile_ / "OLD.DAT", "x");
    RunResult r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
}

TEST_F(PendingList, EmptyListIsDeletedAndThePurgeRuns)
{
    write_bytes(node_ / "FAXPEND.LST", "");
    write_old_file(infile_ / "OLD.DAT", "x");
    RunResult r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(node_ / "FAXPEND.LST"));
    EXPECT_FALSE(fs::exists(infile_ / "OLD.DAT"));
    EXPECT_TRUE(msgs_listing().empty());
}

TEST_F(PendingList, LowerCaseNameIsTheList)
{
    write_bytes(node_ / "faxpend.lst", "42\r\nD\r\nN\r\n");
    RunResult r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(node_ / "faxpend.lst"));
    EXPECT_EQ(fs::file_size(msg_file("0042.MSG")), 69u);
}

TEST_F(PendingList, HiddenOrSystemListIsNotFound)
{
    write_old_file(infile_ / "OLD.DAT", "x");
    for (unsigned attrib : {0x02u, 0x04u, 0x06u}) {
        write_bytes(node_ / "FAXPEND.LST", "42\r\nD\r\nN\r\n");
        if (!set_dos_attrib(node_ / "FAXPEND.LST", attrib))
            GTEST_SKIP() << "no user extended attributes here";
        RunResult r = run({"FAX", "/T=8"});
        EXPECT_EQ(r.out, kBanner) << attrib;
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(fs::exists(node_ / "FAXPEND.LST"));
        EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
        EXPECT_TRUE(msgs_listing().empty());
        fs::remove(node_ / "FAXPEND.LST");
    }
}

// A list that cannot be deleted would be sent again by every later run:
// nothing is sent, no notice written, INFILE left alone, and the list stays.
TEST_F(PendingList, ReadOnlyListIsLeftForALaterRun)
{
    install_standin("bitfax");
    write_old_file(infile_ / "OLD.DAT", "x");
    const std::string list = "42\r\nDOC.TXT\r\n555\r\n";
    const fs::perms ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

    for (int way = 0; way < 2; ++way) {
        write_bytes(node_ / "FAXPEND.LST", list);
        if (way == 0)
            fs::permissions(node_ / "FAXPEND.LST", ro);
        else if (!set_dos_attrib(node_ / "FAXPEND.LST", 0x01))
            continue; // no extended attributes: the permission case stands
        RunResult r = run({"FAX", "/T=2"});
        EXPECT_EQ(r.out, std::string(kBanner) + "\aERROR: Unable to delete FAXPEND.LST") << way;
        EXPECT_EQ(r.status, 36);
        EXPECT_EQ(read_bytes(node_ / "FAXPEND.LST"), list);
        EXPECT_TRUE(launches().empty());
        EXPECT_TRUE(msgs_listing().empty());
        EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
        fs::remove(node_ / "FAXPEND.LST");
    }
}

// A read error part way is not the end of the list: nothing is sent and the
// list stays. /proc/self/mem reads as an error from its first byte.
TEST_F(PendingList, ReadErrorLeavesTheListInPlace)
{
    install_standin("bitfax");
    fs::create_symlink("/proc/self/mem", node_ / "FAXPEND.LST");
    RunResult r = run({"FAX", "/T=2"});
    EXPECT_EQ(r.out, std::string(kBanner) + "\aERROR: Unable to read FAXPEND.LST");
    EXPECT_EQ(r.status, 34);
    EXPECT_TRUE(fs::is_symlink(node_ / "FAXPEND.LST"));
    EXPECT_TRUE(launches().empty());
    EXPECT_TRUE(msgs_listing().empty());
}

TEST_F(PendingList, UnreadableListGivesTheOpenError)
{
    write_bytes(node_ / "FAXPEND.LST", "42\r\nD\r\nN\r\n");
    fs::permissions(node_ / "FAXPEND.LST", fs::perms::none);
    if (geteuid() == 0) {
        // Root reads whatever the permissions say; a write-only sysfs file
        // is a regular file that nobody can open for reading.
        const char *write_only = "/sys/bus/platform/drivers_probe";
        int fd = open(write_only, O_RDONLY);
        if (fd >= 0 || access(write_only, F_OK) != 0) {
            if (fd >= 0)
                close(fd);
            GTEST_SKIP() << "no file here that root cannot read";
        }
        fs::remove(node_ / "FAXPEND.LST");
        fs::create_symlink(write_only, node_ / "FAXPEND.LST");
    }
    write_old_file(infile_ / "OLD.DAT", "x");
    RunResult r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.out, std::string(kBanner) + "\aERROR: Unable to open FAXPEND.LST");
    EXPECT_EQ(r.status, 34);
    EXPECT_TRUE(fs::exists(node_ / "FAXPEND.LST"));
    EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
    EXPECT_TRUE(msgs_listing().empty());
}

// The table holds 99 requests; complete pairs after them are counted and
// reported, never stored.
TEST_F(PendingList, PairsAfterThe99thAreLeftOutAndCounted)
{
    std::string list = "42\r\n";
    for (int i = 1; i <= 102; ++i)
        list += "DOC" + std::to_string(i) + ".TXT\r\n" + std::to_string(5550000 + i) + "\r\n";
    list += "UNPAIRED.TXT\r\n";
    write_bytes(node_ / "FAXPEND.LST", list);
    install_standin("bitfax");
    RunResult r = run({"FAX", "/T=2"});
    EXPECT_EQ(r.out, std::string(kBanner) +
                         "\aERROR: FAXPEND.LST holds more than 99 requests: 3 left out\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(node_ / "FAXPEND.LST"));
    Launches l = launches();
    ASSERT_EQ(l.size(), 99u);
    EXPECT_EQ(l.front(), (std::vector<std::string>{"-fDOC1.TXT", "-p5550001"}));
    EXPECT_EQ(l.back(), (std::vector<std::string>{"-fDOC99.TXT", "-p5550099"}));
    EXPECT_EQ(fs::file_size(msg_file("0042.MSG")), 99u * 69u);

    // Exactly 99 pairs: nothing is left out and nothing is said.
    list = "42\r\n";
    for (int i = 1; i <= 99; ++i)
        list += "D\r\nN\r\n";
    write_bytes(node_ / "FAXPEND.LST", list);
    r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.out, kBanner);
}

// Counting what is left out stops at a bound, so that a list of any size is
// read in bounded time; from the bound on the message says "at least".
TEST_F(PendingList, LeftOutCountStopsAtItsBound)
{
    const struct {
        int extra_pairs;
        const char *message;
    } cases[] = {
        {999, "\aERROR: FAXPEND.LST holds more than 99 requests: 999 left out\r\n"},
        {1000, "\aERROR: FAXPEND.LST holds more than 99 requests: at least 1000 left out\r\n"},
        {1500, "\aERROR: FAXPEND.LST holds more than 99 requests: at least 1000 left out\r\n"},
    };
    for (const auto &c : cases) {
        std::string list = "42\r\n";
        for (int i = 0; i < 99 + c.extra_pairs; ++i)
            list += "D\r\nN\r\n";
        write_bytes(node_ / "FAXPEND.LST", list);
        RunResult r = run({"FAX", "/T=8"});
        EXPECT_EQ(r.out, std::string(kBanner) + c.message) << c.extra_pairs;
        EXPECT_EQ(r.status, 0) << c.extra_pairs;
        EXPECT_FALSE(fs::exists(node_ / "FAXPEND.LST")) << c.extra_pairs;
    }
}

// A sparse list of 64 GiB (a user number, then nothing but NUL bytes) is
// read only as far as the bound: 99 empty requests, the rest "at least" left
// out, and the list deleted as any other.
TEST_F(PendingList, HugeSparseListIsReadOnlyToTheBound)
{
    write_bytes(node_ / "FAXPEND.LST", "42\r\n");
    std::error_code ec;
    fs::resize_file(node_ / "FAXPEND.LST", 64ull << 30, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file of 64 GiB here: " << ec.message();
    RunResult r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.out, std::string(kBanner) +
                         "\aERROR: FAXPEND.LST holds more than 99 requests: at least 1000 left out\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(node_ / "FAXPEND.LST"));
}

} // namespace
