// faxpost as a black box: the purge of INFILE at the end of a completed run,
// with real file dates. TZ is UTC for the run, so the C library's dates and
// the time-zone rule agree.
#include "run_harness.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Purge : public Site {
protected:
    void SetUp() override
    {
        Site::SetUp();
        // Keep clear of midnight, where "today" would change under the run.
        time_t now = std::time(nullptr);
        if (86400 - now % 86400 < 10)
            sleep(static_cast<unsigned>(86400 - now % 86400) + 1);
        now_ = std::time(nullptr);
        today_ = now_ - now_ % 86400;
        write_bytes(node_ / "FAXPEND.LST", "42\r\n");
    }

    void file(const fs::path &p, time_t when, unsigned attrib = 0)
    {
        write_bytes(p, "data");
        if (attrib != 0 && !set_dos_attrib(p, attrib))
            xattr_missing_ = true;
        set_mtime(p, when);
    }

    time_t now_ = 0;
    time_t today_ = 0; // 00:00:00 UTC today
    bool xattr_missing_ = false;
};

TEST_F(Purge, OnlyStaleOrdinaryFilesGo)
{
    const time_t day = 86400;
    file(infile_ / "STALE.DAT", now_ - 3 * day);
    file(infile_ / "stale2.txt", now_ - 400 * day);
    file(infile_ / "NOEXT", now_ - 2 * day);
    file(infile_ / "YESTERD.AY", today_ - 1);         // 23:59:59 yesterday
    file(infile_ / "MIDNIGHT.DAT", today_);           // today, 00:00:00
    file(infile_ / "TODAY.DAT", now_);
    file(infile_ / "FUTURE.DAT", now_ + 5 * day);
    file(infile_ / "Y2100.DAT", 4102444800);          // 2100-01-01
    file(infile_ / "OLD1980.DAT", 315532800);         // 1980-01-01
    file(infile_ / "READONLY.DAT", now_ - 3 * day);
    fs::permissions(infile_ / "READONLY.DAT",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    file(infile_ / "ROATTR.DAT", now_ - 3 * day, 0x01);
    file(infile_ / "ARCHIVE.DAT", now_ - 3 * day, 0x20);
    file(infile_ / "HIDDEN.DAT", now_ - 3 * day, 0x02);
    file(infile_ / "SYSTEM.DAT", now_ - 3 * day, 0x04);
    file(infile_ / ".DOTFILE", now_ - 3 * day);
    fs::create_directory(infile_ / "SUBDIR");
    file(infile_ / "SUBDIR" / "INNER.DAT", now_ - 3 * day);
    set_mtime(infile_ / "SUBDIR", now_ - 3 * day);
    // A link of our own in INFILE to a stale FIFO elsewhere, which another
    // user made: the link counts as the FIFO, which is no file; it stays.
    ASSERT_EQ(::mkfifo((root_ / "PIPE").c_str(), 0644), 0);
    set_mtime(root_ / "PIPE", now_ - 3 * day);
    if (geteuid() == 0) {
        const struct passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::lchown((root_ / "PIPE").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    fs::create_symlink(root_ / "PIPE", infile_ / "TOFIFO.DAT");
    if (xattr_missing_)
        GTEST_SKIP() << "no user extended attributes here";

    RunResult r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.out, kBanner); // the purge prints nothing
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(infile_listing(),
              (std::vector<std::string>{".DOTFILE", "FUTURE.DAT", "HIDDEN.DAT", "MIDNIGHT.DAT",
                                        "READONLY.DAT", "ROATTR.DAT", "SUBDIR", "SYSTEM.DAT",
                                        "TODAY.DAT", "TOFIFO.DAT", "Y2100.DAT"}));
    EXPECT_TRUE(fs::exists(infile_ / "SUBDIR" / "INNER.DAT"));
    EXPECT_TRUE(fs::is_fifo(root_ / "PIPE"));
}

TEST_F(Purge, CountAbove255ReachesTheCallerModulo256)
{
    for (int i = 0; i < 300; ++i)
        file(infile_ / ("F" + std::to_string(i) + ".DAT"), now_ - 3 * 86400);
    file(infile_ / "KEEP.DAT", now_);
    RunResult r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.status, 300 % 256);
    EXPECT_EQ(infile_listing(), std::vector<std::string>{"KEEP.DAT"});
}

TEST_F(Purge, NoInfileDirectoryOrAFileOfThatName)
{
    fs::remove(infile_);
    RunResult r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 0);

    file(infile_, now_ - 3 * 86400); // INFILE is itself a stale file
    write_bytes(node_ / "FAXPEND.LST", "42\r\n");
    r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_regular_file(infile_));
}

TEST_F(Purge, LowerCaseInfileDirectory)
{
    fs::remove(infile_);
    fs::create_directory(node_ / "infile");
    file(node_ / "infile" / "OLD.DAT", now_ - 3 * 86400);
    RunResult r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(node_ / "infile" / "OLD.DAT"));
}

} // namespace
