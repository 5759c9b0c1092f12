// faxpost as a black box against symbolic links in the node's paths: a link
// counts as its target only when root or the user running faxpost owns it
// (the sysop's own set-up); anyone else's link counts as missing. Each path
// is tried with both owners; "nobody" links need root (lchown).
#include "run_harness.h"

#include <unistd.h>

namespace {

enum Owner { kOwn, kNobody };

const char *owner_name(Owner o) { return o == kOwn ? "own link" : "nobody's link"; }

class Links : public Site {
protected:
    void SetUp() override
    {
        Site::SetUp();
        outside_ = root_ / "outside";
        fs::create_directories(outside_);
    }

    // link: TARGET at AT with the owner; the test is skipped when a link of
    // another owner cannot be made here.
    bool link(const fs::path &target, const fs::path &at, Owner o)
    {
        if (make_link(target, at, o == kNobody))
            return true;
        skipped_ = true;
        return false;
    }

    std::string notice_error() const
    {
        return "\aError opening/creating " + ctrl_.string() +
               "\\..\\DATA\\MSGS\\0042.MSG for create/append access\r\n";
    }

    fs::path outside_;
    bool skipped_ = false;
};

#define LINK_OR_SKIP(target, at, owner)                                                     \
    do {                                                                                    \
        if (!link(target, at, owner))                                                       \
            GTEST_SKIP() << "cannot make a link owned by nobody here (needs root)";         \
    } while (0)

// INFILE -> a folder elsewhere: nobody's link leads nowhere, nothing is
// purged; the sysop's own link is purged through as before.
TEST_F(Links, Infile)
{
    for (Owner o : {kOwn, kNobody}) {
        fs::remove_all(infile_);
        fs::remove_all(outside_ / "files");
        fs::create_directories(outside_ / "files");
        write_old_file(outside_ / "files" / "VICTIM.DAT", "victim");
        LINK_OR_SKIP(outside_ / "files", infile_, o);
        write_bytes(node_ / "FAXPEND.LST", "42\r\n");
        RunResult r = run({"FAX", "/T=8"});
        EXPECT_EQ(r.out, kBanner) << owner_name(o);
        EXPECT_EQ(r.status, o == kOwn ? 1 : 0) << owner_name(o);
        EXPECT_EQ(fs::exists(outside_ / "files" / "VICTIM.DAT"), o == kNobody) << owner_name(o);
        EXPECT_TRUE(fs::is_symlink(infile_));
    }
}

// FAXPEND.LST -> a file the planter cannot read: nobody's link is no list
// (nothing read, nothing started, the target untouched, the link left);
// the own link is read, and deleting it removes the link, never the target.
TEST_F(Links, PendingList)
{
    install_standin("bitfax");
    const std::string secret = "42\r\nSECRET.TXT\r\n5551234\r\n";
    for (Owner o : {kOwn, kNobody}) {
        fs::remove(node_ / "FAXPEND.LST");
        fs::remove(log_);
        fs::remove(msg_file("0042.MSG"));
        write_bytes(outside_ / "secret", secret);
        LINK_OR_SKIP(outside_ / "secret", node_ / "FAXPEND.LST", o);
        RunResult r = run({"FAX", "/T=2"});
        EXPECT_EQ(r.out, kBanner) << owner_name(o);
        EXPECT_EQ(r.status, 0) << owner_name(o);
        EXPECT_EQ(read_bytes(outside_ / "secret"), secret) << owner_name(o);
        if (o == kOwn) {
            EXPECT_EQ(launches(), (std::vector<std::vector<std::string>>{
                                      {"-fSECRET.TXT", "-p5551234"}}));
            EXPECT_FALSE(fs::is_symlink(node_ / "FAXPEND.LST"));
        } else {
            EXPECT_TRUE(launches().empty());
            EXPECT_TRUE(fs::is_symlink(node_ / "FAXPEND.LST"));
            EXPECT_FALSE(fs::exists(msg_file("0042.MSG")));
        }
    }
}

// The message file -> a file elsewhere, and the MSGS folder -> a folder
// elsewhere: through nobody's link the notice cannot be opened (its open-error
// message) and nothing outside changes; through the own link it is appended.
TEST_F(Links, MessageFileAndTheFolderOnTheWay)
{
    for (Owner o : {kOwn, kNobody}) {
        for (bool folder : {false, true}) {
            const std::string what =
                std::string(owner_name(o)) + (folder ? ", MSGS folder" : ", message file");
            fs::remove_all(msgs_);
            fs::remove_all(outside_);
            fs::create_directories(outside_ / "msgs");
            write_bytes(outside_ / "target", "kept\r\n");
            if (folder) {
                LINK_OR_SKIP(outside_ / "msgs", msgs_, o);
            } else {
                fs::create_directories(msgs_);
                LINK_OR_SKIP(outside_ / "target", msg_file("0042.MSG"), o);
            }
            write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
            RunResult r = run({"FAX", "/T=8"});
            const fs::path written = folder ? outside_ / "msgs" / "0042.MSG" : outside_ / "target";
            if (o == kOwn) {
                EXPECT_EQ(r.out, kBanner) << what;
                const std::string got = read_bytes(written);
                EXPECT_NE(got.find("Your FAX was attempted on "), std::string::npos) << what;
                EXPECT_EQ(got.substr(0, folder ? 0 : 6), folder ? "" : "kept\r\n") << what;
            } else {
                EXPECT_EQ(r.out, kBanner + notice_error()) << what;
                EXPECT_FALSE(fs::exists(outside_ / "msgs" / "0042.MSG")) << what;
                EXPECT_EQ(read_bytes(outside_ / "target"), "kept\r\n") << what;
            }
        }
    }
}

// A converted file's name -> a file elsewhere. The converter leaves it alone:
// it stays whoever owns the link. The converter writes through it: the own
// link goes (never its target); nobody's link counts as missing and stays.
TEST_F(Links, ConvertedFile)
{
    for (const char *name : {"makefax", "bgfax"})
        install_standin(name);
    const fs::path plan = root_ / "plan";
    for (Owner o : {kOwn, kNobody}) {
        for (bool converter_writes : {false, true}) {
            const std::string what = std::string(owner_name(o)) +
                                     (converter_writes ? ", written through" : ", untouched");
            fs::remove(node_ / "NODECFG.OUT");
            write_bytes(outside_ / "passwd", "root:x:0:0\n");
            LINK_OR_SKIP(outside_ / "passwd", node_ / "NODECFG.OUT", o);
            write_bytes(plan, converter_writes ? "create NODECFG.OUT\nexit 0\n" : "exit 0\n");
            fs::remove(root_ / "plan.next");
            write_bytes(node_ / "FAXPEND.LST", "42\r\n\\NOWHERE\\NODECFG.TXT\r\n555\r\n");
            RunResult r = run({"FAX", "/T=7"}, {"STANDIN_PLAN=" + plan.string()});
            EXPECT_EQ(r.status, 0) << what;
            EXPECT_TRUE(fs::exists(outside_ / "passwd")) << what;
            const bool link_gone = o == kOwn && converter_writes;
            EXPECT_EQ(fs::is_symlink(node_ / "NODECFG.OUT"), !link_gone) << what;
            if (!converter_writes) {
                EXPECT_EQ(read_bytes(outside_ / "passwd"), "root:x:0:0\n") << what;
            }
        }
    }
}

// Output nobody reads (the reader of a pipe has gone): faxpost is not ended
// by SIGPIPE; it sends every request, writes every notice, purges and
// returns the purge count.
TEST_F(Links, OutputNobodyReadsEndsNothing)
{
    install_standin("bitfax");
    write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\nB.TXT\r\n666\r\n");
    write_old_file(infile_ / "OLD.DAT", "old");
    RunResult r = run({"FAX", "/T=2"}, {}, -1, true);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(launches().size(), 2u);
    const std::string notices = read_bytes(msg_file("0042.MSG"));
    EXPECT_EQ(notices.size(), 2u * 69u);
    EXPECT_FALSE(fs::exists(infile_ / "OLD.DAT"));
}

// faxpost ignores SIGPIPE for itself only: a package it starts gets the
// default action back, as faxpost's own starter left it (the stand-in's
// "signal 13" then ends it, and the run's record says it was broken off).
TEST_F(Links, PackagesGetSigpipeAsTheStarterLeftIt)
{
    install_standin("bitfax");
    const fs::path plan = root_ / "plan";
    write_bytes(plan, "signal 13\n");
    const fs::path record = root_ / "run.rec";
    write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
    RunResult r = run({"FAX", "/T=2"},
                      {"STANDIN_PLAN=" + plan.string(), "FAXPOST_LOG=" + record.string()});
    EXPECT_EQ(r.status, 0);
    const std::string text = read_bytes(record);
    EXPECT_NE(text.find("broken off"), std::string::npos) << text;
    EXPECT_EQ(text.find("exit code 99"), std::string::npos) << text;
}

} // namespace
