// FAXPOST under real faults, as a black box: limits set on the run, files
// that are not what they should be, package programs that fail in every way,
// another writer on the same message file, and a run killed part way.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fault_site.h"
#include "support/message_file_causes.h"

namespace {

class Faults : public FaultSite {
protected:
    std::string msg42() { return read_bytes(msgs_ / "0042.MSG"); }
    std::string error_writing(int bytes)
    {
        return "\aError writing " + std::to_string(bytes) + " bytes to " + ctrl_.string() +
               "\\..\\DATA\\MSGS\\0042.MSG\r\n";
    }
    std::string error_opening()
    {
        return "\aError opening/creating " + ctrl_.string() +
               "\\..\\DATA\\MSGS\\0042.MSG for create/append access\r\n";
    }
    void stale_infile_file()
    {
        write_old_file(infile_ / "OLD.DAT", "x");
    }
};

// A file-size limit cuts the second notice short and refuses the third: the
// message for each, every request still handed to its package, and the host's
// bytes and the first notice as they were.
TEST_F(Faults, NoticeWriteCutShortByTheFileSizeLimit)
{
    const std::string host(200, 'h');
    write_bytes(msgs_ / "0042.MSG", host);
    write_bytes(node_ / "FAXPEND.LST", list(3));
    package("bitfax");
    const Outcome r = run({"FAX", "/T=2"}, {}, Limits{300, -1});
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.out, kBanner + error_writing(69) + error_writing(69));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(starts(), 3);
    const std::string got = msg42();
    ASSERT_EQ(got.size(), 300u);
    EXPECT_EQ(got.substr(0, 200), host);
    size_t notices, foreign, bad;
    EXPECT_TRUE(whole_notices(got.substr(200, 69), "", notices, foreign, bad));
    EXPECT_EQ(got.substr(269), got.substr(200, 31)); // a prefix of the same text
}

// A full file system (a small tmpfs of our own, in a mount namespace of our
// own): every notice fails with the write-error message, the message file
// keeps exactly its bytes, and the run goes on to every request.
TEST_F(Faults, NoticeWriteOnAFullFileSystem)
{
    write_bytes(node_ / "FAXPEND.LST", list(2));
    package("bitfax");
    const fs::path result = root_ / "result";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // In the child: a namespace, the tmpfs on MSGS, filled to the brim,
        // then faxpost; what it did is copied out before the mount goes.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("faults", msgs_.c_str(), "tmpfs", 0, "size=16k") != 0)
            ::_exit(77);
        // One page of host text: the next byte needs a page there is none of.
        write_bytes(msgs_ / "0042.MSG", std::string(4096, 'h'));
        int fill = ::open((msgs_ / "FILL").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string page(4096, 'f');
        while (::write(fill, page.data(), page.size()) > 0) {
        }
        int last = 1;
        while (::write(fill, "f", 1) == 1 && last++ < 8192) {
        }
        ::close(fill);
        const Outcome r = run({"FAX", "/T=2"});
        write_bytes(result / "out", r.out);
        write_bytes(result / "status", std::to_string(r.status));
        fs::copy_file(msgs_ / "0042.MSG", result / "0042.MSG");
        ::_exit(0);
    }
    fs::create_directories(result);
    int ws = 0;
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(ws) && WEXITSTATUS(ws) == 77)
        GTEST_SKIP() << "no mount namespace with a tmpfs here (needs root)";
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    EXPECT_EQ(read_bytes(result / "out"), kBanner + error_writing(69) + error_writing(69));
    EXPECT_EQ(read_bytes(result / "status"), "0");
    EXPECT_EQ(read_bytes(result / "0042.MSG"), std::string(4096, 'h'));
    EXPECT_EQ(starts(), 2);
}

// No descriptor left for the list (a low open-file limit, every descriptor
// under it taken once the program is loaded): its open-error message, the
// list as it was, nothing sent, no notice, and INFILE left alone.
TEST_F(Faults, ListCannotBeOpenedWithoutAFreeDescriptor)
{
    const std::string text = list(2);
    write_bytes(node_ / "FAXPEND.LST", text);
    package("bitfax");
    stale_infile_file();
    // The leak check at the end needs descriptors of its own: off for this run.
    const Outcome r = run({"FAX", "/T=2"}, {std::string("LD_PRELOAD=") + NO_FD_LEFT_LIB,
                                           "ASAN_OPTIONS+=detect_leaks=0"});
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.out, std::string(kBanner) + "\aERROR: Unable to open FAXPEND.LST");
    EXPECT_EQ(r.status, 34);
    EXPECT_EQ(read_bytes(node_ / "FAXPEND.LST"), text);
    EXPECT_EQ(starts(), 0);
    EXPECT_FALSE(fs::exists(msgs_ / "0042.MSG"));
    EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
}

// The same with the list written in lower case, which takes a directory read
// to find: whether the list is then seen or not, it stays as it was and
// nothing is sent.
TEST_F(Faults, LowerCaseListWithoutAFreeDescriptorIsKept)
{
    const std::string text = list(2);
    write_bytes(node_ / "faxpend.lst", text);
    package("bitfax");
    stale_infile_file();
    const Outcome r = run({"FAX", "/T=2"}, {std::string("LD_PRELOAD=") + NO_FD_LEFT_LIB,
                                           "ASAN_OPTIONS+=detect_leaks=0"});
    ASSERT_FALSE(r.hung);
    EXPECT_TRUE(r.status == 0 || r.status == 34) << r.status;
    EXPECT_EQ(read_bytes(node_ / "faxpend.lst"), text);
    EXPECT_EQ(starts(), 0);
    EXPECT_FALSE(fs::exists(msgs_ / "0042.MSG"));
    EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
}

// Every way the message file can fail to open, in a whole run: the
// open-error message for each notice, what is there left as it was (no MSGS
// folder made, a read-only file unwritten by root too, a FIFO that never
// holds the run waiting for a reader), every request still sent and the
// purge still done.
TEST_F(Faults, MessageFileThatCannotBeOpened)
{
    const fs::path msg = msgs_ / "0042.MSG";
    for (const MessageFileCause &c : message_file_causes()) {
        SCOPED_TRACE(c.cause);
        fs::remove_all(msgs_);
        fs::create_directories(msgs_);
        c.make(msgs_, msg);
        fs::remove_all(marks_);
        fs::create_directories(marks_);
        write_bytes(node_ / "FAXPEND.LST", list(2));
        package("bitfax");
        stale_infile_file();
        const Outcome r = run({"FAX", "/T=2"});
        ASSERT_FALSE(r.hung);
        EXPECT_EQ(r.out, kBanner + error_opening() + error_opening());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(starts(), 2);
        EXPECT_FALSE(fs::exists(infile_ / "OLD.DAT"));
        EXPECT_TRUE(c.unchanged(msgs_, msg));
    }
    fs::create_directories(msgs_);
}

// FAXPEND.LST as a directory or a FIFO is no list: the run ends at once, as
// without a list, never waits on the FIFO, and leaves both where they are.
TEST_F(Faults, ListThatIsADirectoryOrAFifo)
{
    package("bitfax");
    stale_infile_file();
    for (const char *kind : {"directory", "fifo"}) {
        SCOPED_TRACE(kind);
        const fs::path lst = node_ / "FAXPEND.LST";
        if (std::strcmp(kind, "directory") == 0)
            fs::create_directory(lst);
        else
            ASSERT_EQ(::mkfifo(lst.c_str(), 0644), 0);
        const Outcome r = run({"FAX", "/T=2"});
        EXPECT_FALSE(r.hung);
        EXPECT_EQ(r.out, kBanner);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(starts(), 0);
        EXPECT_TRUE(std::strcmp(kind, "directory") == 0 ? fs::is_directory(lst) : fs::is_fifo(lst));
        EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
        fs::remove(lst);
    }
}

// INFILE as an ordinary file: nothing to purge, and the file stays.
TEST_F(Faults, InfileThatIsAFile)
{
    fs::remove_all(infile_);
    write_old_file(infile_, "not a folder");
    write_bytes(node_ / "FAXPEND.LST", list(1));
    const Outcome r = run({"FAX", "/T=8"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_bytes(infile_), "not a folder");
    EXPECT_EQ(msg42().size(), 69u);
}

// INFILE holding what is no DOS file: a FIFO, a dangling link, and a link
// to a stale file elsewhere. The purge never waits on the FIFO, and never
// reaches outside INFILE: a link goes (it is the entry in INFILE), its
// target stays.
TEST_F(Faults, InfileWithAFifoAndLinks)
{
    ASSERT_EQ(::mkfifo((infile_ / "PIPE").c_str(), 0644), 0);
    fs::create_symlink(root_ / "NOWHERE", infile_ / "DANGLING");
    write_old_file(root_ / "OUTSIDE.DAT", "keep me");
    fs::create_symlink(root_ / "OUTSIDE.DAT", infile_ / "LINK.DAT");
    write_bytes(node_ / "FAXPEND.LST", list(1));
    const Outcome r = run({"FAX", "/T=8"});
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_fifo(infile_ / "PIPE"));
    EXPECT_TRUE(fs::is_symlink(infile_ / "DANGLING"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(infile_ / "LINK.DAT")));
    EXPECT_EQ(read_bytes(root_ / "OUTSIDE.DAT"), "keep me");
}

// Package programs that crash, cannot be run, or are directories.
TEST_F(Faults, PackageProgramsThatFail)
{
    const std::string failed = std::string(kPrefix) + "Your FAX attempt FAILED!  Please try again.\r\n";
    struct Case {
        const char *what;
        int starts;   // fault-package starts seen
    } cases[] = {
        {"crash", 3},          // a crash counts as broken off: retried up to /A=3
        {"not-executable", 0}, // cannot be started: failed at once, no retry
        {"directory", 0},      // never a candidate: the same
        {"garbage", 0},        // executable bits on bytes that are no program
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(fax_);
        fs::create_directories(fax_);
        fs::remove_all(marks_);
        fs::create_directories(marks_);
        fs::remove(msgs_ / "0042.MSG");
        const std::string what = c.what;
        if (what == "crash") {
            package("zfax");
        } else if (what == "not-executable") {
            package("zfax");
            fs::permissions(fax_ / "zfax", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
        } else if (what == "directory") {
            fs::create_directory(fax_ / "zfax");
        } else {
            write_bytes(fax_ / "zfax", "\x7f" "ELF but not really");
            fs::permissions(fax_ / "zfax", fs::perms::owner_all);
        }
        write_bytes(node_ / "FAXPEND.LST", list(1));
        const Outcome r = run({"FAX", "/T=0", "/A=3"}, {"FAULT_ACTION=crash"});
        EXPECT_EQ(r.out, kBanner);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(starts(), c.starts);
        EXPECT_EQ(msg42(), failed);
    }
}

// A converting type goes through its whole sequence when its converter
// crashes: makefax dies, bgfax still starts twice.
TEST_F(Faults, ConverterThatCrashesDoesNotStopTheSequence)
{
    package("makefax");
    write_bytes(node_ / "FAXPEND.LST", list(1));
    fs::copy_file(FAULT_PACKAGE_BIN, fax_ / "bgfax");
    const Outcome r = run({"FAX", "/T=7"}, {"FAULT_ACTION=crash"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(starts(), 3); // makefax (crashed), bgfax, bgfax (crashed as well)
    EXPECT_EQ(msg42().size(), 69u);
}

// Another program appends thousands of lines to the same message file while
// faxpost writes its notices: every notice arrives whole, with no byte of
// the other writer inside it, and every line of the other writer too.
TEST_F(Faults, AnotherWriterOnTheSameMessageFile)
{
    const std::string path = (msgs_ / "0042.MSG").string();
    const int kLines = 20000;
    const std::string foreign = "HOST ";
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // It starts once faxpost has begun writing, so that the two meet.
        for (int wait = 0; ::access(path.c_str(), F_OK) != 0; ++wait) {
            if (wait == 60000)
                ::_exit(2);
            ::usleep(1000);
        }
        for (int i = 0; i < kLines; ++i) {
            const std::string line = foreign + std::to_string(i) + std::string(40, '.') + "\r\n";
            int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
            if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                ::_exit(1);
            ::close(fd);
        }
        ::_exit(0);
    }
    // Runs of 99 notices each, for as long as the other writer writes.
    int runs = 0, ws = 0;
    pid_t done = 0;
    do {
        write_bytes(node_ / "FAXPEND.LST", list(99));
        const Outcome r = run({"FAX", "/T=8"});
        ASSERT_EQ(r.out, kBanner);
        ++runs;
        done = ::waitpid(writer, &ws, WNOHANG);
    } while (done == 0 || runs < 2);
    if (done == 0)
        ::waitpid(writer, &ws, 0);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);

    size_t notices, lines, bad;
    const std::string got = read_bytes(msgs_ / "0042.MSG");
    EXPECT_TRUE(whole_notices(got, foreign, notices, lines, bad))
        << "foreign or broken bytes at offset " << bad;
    EXPECT_EQ(notices, 99u * static_cast<size_t>(runs));
    EXPECT_EQ(lines, static_cast<size_t>(kLines));
    // The two writers met: notices were written right after a line of the
    // other writer, or the test proved nothing.
    size_t met = 0;
    for (size_t at = got.find(foreign); at != std::string::npos; at = got.find(foreign, at + 1)) {
        const size_t end = got.find('\n', at);
        if (end + 1 < got.size() && got[end + 1] == '\x01')
            ++met;
    }
    RecordProperty("notices_after_a_foreign_line", static_cast<int>(met));
    EXPECT_GT(met, 0u) << runs << " runs, and no notice came right after a line of the other writer";
}

// Killed by SIGKILL after the fourth package start: four whole notices, the
// list already gone (it is consumed before the first fax), INFILE not purged.
TEST_F(Faults, KilledAfterTheFourthRequest)
{
    write_bytes(node_ / "FAXPEND.LST", list(10));
    package("bitfax");
    stale_infile_file();
    const Outcome r = run({"FAX", "/T=2"}, {"FAULT_ACTION=kill-parent 4"});
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(starts(), 4);
    size_t notices, foreign, bad;
    EXPECT_TRUE(whole_notices(msg42(), "", notices, foreign, bad));
    EXPECT_EQ(notices, 4u);
    EXPECT_FALSE(fs::exists(node_ / "FAXPEND.LST"));
    EXPECT_TRUE(fs::exists(infile_ / "OLD.DAT"));
}

// Killed by SIGKILL at moments spread over many runs of 99 notices: each
// notice goes to the file in one write, so the file holds whole notices only,
// except for one thing no program can prevent: the kernel copies an
// appending write a page at a time and a SIGKILL between two pages ends the
// write there. So the one notice being written may be cut, and only at a
// page boundary of the file, as its last bytes. The cut tail is taken off
// before the next run, as a sysop would, so later runs are judged alike.
TEST_F(Faults, KilledAtAnyMomentLeavesWholeNoticesOnly)
{
    const std::string attempted = std::string(kPrefix) + "Your FAX was attempted on ";
    std::mt19937 pick(12345);
    size_t total = 0;
    for (int round = 0; round < 40; ++round) {
        write_bytes(node_ / "FAXPEND.LST", list(99));
        int fd = -1;
        const pid_t pid = start({"FAX", "/T=8"}, {}, fd);
        ASSERT_GT(pid, 0);
        ::usleep(static_cast<useconds_t>(pick() % 20000));
        ::kill(pid, SIGKILL);
        finish(pid, fd);
        size_t notices, foreign, bad;
        const std::string got = msg42();
        if (!whole_notices(got, "", notices, foreign, bad)) {
            const std::string tail = got.substr(bad);
            ASSERT_EQ(got.size() % 4096, 0u)
                << "round " << round << ": broken bytes at offset " << bad
                << ", not a write cut at a page boundary";
            ASSERT_LT(tail.size(), 69u) << "round " << round;
            ASSERT_EQ(attempted.compare(0, std::min(tail.size(), attempted.size()), tail, 0,
                                        std::min(tail.size(), attempted.size())), 0)
                << "round " << round << ": the cut tail is no notice's beginning";
            fs::resize_file(msgs_ / "0042.MSG", bad);
            RecordProperty("cut_at_a_page", static_cast<int>(bad));
        }
        EXPECT_GE(notices, total);
        EXPECT_LE(notices, total + 99);
        total = notices;
        fs::remove(node_ / "FAXPEND.LST");
    }
}

} // namespace
