// Faults that cannot be made on demand, made through the seam in dos/: a
// file that vanishes between the directory search and its deletion, a list
// that cannot be opened, read or deleted, notices whose open or write fails, a
// launch that cannot start, QHOUR.TIM that cannot be written. The real
// procedures run in this process against real files in a scratch folder.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dos/fault_seam.h"
#include "faxpost/command_line.h"
#include "faxpost/notice.h"
#include "faxpost/purge.h"
#include "faxpost/request_list.h"
#include "faxpost/run_state.h"
#include "faxpost/senders.h"
#include "qhour/time_file.h"
#include "qhour/wait_run.h"
#include "shared/console.h"
#include "shared/timestamp.h"
#include "fault_site.h"

namespace {

namespace fault = dos::fault;

class Seam : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = make_temp_dir("faxpost-seam");
        ASSERT_FALSE(root_.empty());
        old_cwd_ = fs::current_path();
        fs::current_path(root_);
        fs::create_directories(root_ / "DATA" / "MSGS");
        fs::create_directories(root_ / "CTRL");
        ::setenv("TZ", "UTC0", 1);
        set_data_dir((root_ / "CTRL").c_str());
        fault::reset();
    }
    void TearDown() override
    {
        fault::reset();
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // capture: what FN prints on the console.
    template <class Fn> std::string capture(Fn fn)
    {
        ::testing::internal::CaptureStdout();
        fn();
        con_flush();
        return ::testing::internal::GetCapturedStdout();
    }
    fs::path msg42() { return root_ / "DATA" / "MSGS" / "0042.MSG"; }
    std::string msg42_dos() { return (root_ / "CTRL").string() + "\\..\\DATA\\MSGS\\0042.MSG"; }

    fs::path root_, old_cwd_;
};

// Pulls one stale file that has not been deleted yet away from under the
// purge: another program's purge got to it first.
void take_one_file(void *dir)
{
    for (const auto &e : fs::directory_iterator(*static_cast<fs::path *>(dir))) {
        fs::remove(e.path());
        return;
    }
}

TEST_F(Seam, StaleFileVanishesBetweenSearchAndDeletion)
{
    fs::path infile = root_ / "INFILE";
    fs::create_directory(infile);
    for (const char *name : {"A.DAT", "B.DAT", "C.DAT"})
        write_old_file(infile / name, "old");
    // Before the second deletion one of the two files still there goes.
    fault::before_nth(fault::kDelete, 2, take_one_file, &infile);
    EXPECT_EQ(purge_stale_files("INFILE", "*.*"), 2); // only deletions that succeeded count
    EXPECT_EQ(fault::calls(fault::kDelete), 3u);
    EXPECT_TRUE(fs::is_empty(infile));
}

// The list read in 512-byte pieces: a read that fails on the second piece
// comes after a dozen requests have been taken into the table, and none of
// them may be sent.
TEST_F(Seam, ListThatCannotBeOpenedReadOrDeleted)
{
    std::string text = "42\r\n";
    for (int i = 0; i < 40; ++i)
        text += "C:\\DOCS\\LETTER" + std::to_string(i) + ".TXT\r\n555-" + std::to_string(1000 + i) +
                "\r\n";
    ASSERT_GT(text.size(), 1024u);
    struct Case {
        fault::Op op;
        unsigned nth;
        int error;
        ListOutcome outcome;
        const char *message;
    } cases[] = {
        {fault::kOpen, 1, ENFILE, kListOpenFailed, "\aERROR: Unable to open FAXPEND.LST"},
        {fault::kOpen, 1, EIO, kListOpenFailed, "\aERROR: Unable to open FAXPEND.LST"},
        {fault::kRead, 1, EIO, kListReadFailed, "\aERROR: Unable to read FAXPEND.LST"},
        {fault::kRead, 2, EIO, kListReadFailed, "\aERROR: Unable to read FAXPEND.LST"},
        {fault::kRead, 3, EIO, kListReadFailed, "\aERROR: Unable to read FAXPEND.LST"},
        {fault::kDelete, 1, EIO, kListNotDeleted, "\aERROR: Unable to delete FAXPEND.LST"},
        {fault::kDelete, 1, EBUSY, kListNotDeleted, "\aERROR: Unable to delete FAXPEND.LST"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message + std::string(" / call ") + std::to_string(c.nth) + " / " +
                     std::strerror(c.error));
        write_bytes(root_ / "FAXPEND.LST", text);
        fault::fail_nth(c.op, c.nth, c.error);
        static RunState run;
        run_state_init(run);
        unsigned left_out = 0;
        int status = 0;
        ListOutcome got = kListRead;
        const std::string out = capture([&] { got = read_request_list(run, left_out, status); });
        EXPECT_EQ(got, c.outcome);
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(status, static_cast<int>(std::strlen(c.message)));
        EXPECT_EQ(run.request_count, 0); // nothing to send
        EXPECT_EQ(read_bytes(root_ / "FAXPEND.LST"), text);
        fault::reset();
    }
}

TEST_F(Seam, NoticeWhoseOpenOrWriteFails)
{
    const std::string host = "host text\x1a";
    const std::string notice = std::string(kPrefix) + "Your FAX attempt FAILED!  Please try again.\r\n";
    struct Case {
        const char *what;
        void (*arm)();
        size_t kept;   // bytes of the failing notice that reach the file
        bool open_error;
    } cases[] = {
        {"disk full", [] { fault::fail_nth(fault::kWrite, 1, ENOSPC); }, 0, false},
        {"I/O error", [] { fault::fail_nth(fault::kWrite, 1, EIO); }, 0, false},
        {"short write", [] { fault::short_write_nth(1, 10); }, 10, false},
        {"no handle", [] { fault::fail_nth(fault::kOpen, 1, EMFILE); }, 0, true},
        {"locked", [] { fault::fail_nth(fault::kOpen, 1, EACCES); }, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(msg42(), host);
        c.arm();
        const std::string out = capture([&] { write_notice(42, notice.c_str()); });
        EXPECT_EQ(out, c.open_error
                           ? "\aError opening/creating " + msg42_dos() + " for create/append access\r\n"
                           : "\aError writing 63 bytes to " + msg42_dos() + "\r\n");
        EXPECT_EQ(read_bytes(msg42()), host + notice.substr(0, c.kept));
        // The next notice goes through as ever.
        EXPECT_EQ(capture([&] { write_notice(42, notice.c_str()); }), "");
        EXPECT_EQ(read_bytes(msg42()), host + notice.substr(0, c.kept) + notice);
        fault::reset();
    }
}

void make_converted(void *root)
{
    write_bytes(*static_cast<fs::path *>(root) / "LETTER.OUT", "converted");
}

TEST_F(Seam, LaunchThatCannotStart)
{
    static RunState run;
    run_state_init(run);
    std::strcpy(run.fax_dir, "FAX\\");
    std::strcpy(run.doc_paths[0], "LETTER.TXT");
    std::strcpy(run.fax_numbers[0], "555");
    run.request_count = 1;
    run.user_number = 42;

    // ZFAX: a launch that fails (no process to be had) is a failure at once,
    // with its notice, and is not retried.
    fault::fail_nth(fault::kLaunch, 1, EAGAIN);
    send_zfax(run);
    EXPECT_EQ(fault::calls(fault::kLaunch), 1u);
    EXPECT_EQ(read_bytes(msg42()),
              std::string(kPrefix) + "Your FAX attempt FAILED!  Please try again.\r\n");

    // BGFAX: the first bgfax start fails; the second still comes, and the
    // deletion of the converted file is still tried. A file of that name
    // that was there before and that no converter touched stays.
    fault::reset();
    fault::fail_nth(fault::kLaunch, 2, EAGAIN);
    write_bytes(root_ / "LETTER.OUT", "not converted");
    send_bgfax(run);
    EXPECT_EQ(fault::calls(fault::kLaunch), 3u);
    EXPECT_EQ(fault::calls(fault::kDelete), 1u);
    EXPECT_EQ(read_bytes(root_ / "LETTER.OUT"), "not converted");
    ASSERT_NE(std::getenv("BGFAX"), nullptr);
    EXPECT_STREQ(std::getenv("BGFAX"), "");

    // The converter's file (made here just as makefax starts) is removed,
    // whatever the launches gave.
    fault::reset();
    fs::remove(root_ / "LETTER.OUT");
    fault::before_nth(fault::kLaunch, 1, make_converted, &root_);
    send_bgfax(run);
    EXPECT_EQ(fault::calls(fault::kLaunch), 3u);
    EXPECT_EQ(fault::calls(fault::kDelete), 1u);
    EXPECT_FALSE(fs::exists(root_ / "LETTER.OUT"));
}

// QHOUR: the last-run time cannot be stored. The error level comes all the
// same; a file that could not be created keeps the time it held, and a write
// that failed after the truncation leaves a file the next run takes as none.
int64_t fixed_era(void *ctx) { return *static_cast<int64_t *>(ctx); }
int64_t fixed_now(void *ctx, dos::DateTime *local)
{
    if (local != nullptr)
        timestamp_to_local_wide(fixed_era(ctx), *local);
    return fixed_era(ctx);
}
void nothing(void *) {}
void show_nothing(void *, const char *) {}
void no_delay(void *, uint16_t) {}

TEST_F(Seam, QhourTimeFileThatCannotBeStored)
{
    int64_t now = 1000000000; // 2001-09-09 01:46:40 UTC: error level 17
    const WaitServices svc = {fixed_now, fixed_era, nothing, show_nothing, no_delay, &now};
    const char *argv[] = {"qhour", nullptr};
    const std::string old = {'\x10', '\x20', '\x30', '\x3b'}; // more than 900 s back

    write_bytes(root_ / "QHOUR.TIM", old);
    fault::fail_nth(fault::kOpen, 2, EACCES); // the open for writing
    EXPECT_EQ(wait_run(1, argv, svc), 17);
    EXPECT_EQ(read_bytes(root_ / "QHOUR.TIM"), old);

    fault::reset();
    fault::fail_nth(fault::kWrite, 1, EIO);
    EXPECT_EQ(wait_run(1, argv, svc), 17);
    EXPECT_EQ(fs::file_size(root_ / "QHOUR.TIM"), 0u);
    int32_t stamp = 0;
    EXPECT_FALSE(time_file_read(stamp));
}

// QHOUR.TIM that is a directory or a FIFO: read as no file, at once, and
// never written.
TEST_F(Seam, QhourTimeFileThatIsADirectoryOrAFifo)
{
    int32_t stamp = 7;
    fs::create_directory(root_ / "QHOUR.TIM");
    EXPECT_FALSE(time_file_read(stamp));
    EXPECT_EQ(time_file_create(), -1);
    fs::remove(root_ / "QHOUR.TIM");
    ASSERT_EQ(::mkfifo((root_ / "QHOUR.TIM").c_str(), 0644), 0);
    EXPECT_FALSE(time_file_read(stamp));
    EXPECT_EQ(time_file_create(), -1);
    EXPECT_TRUE(fs::is_fifo(root_ / "QHOUR.TIM"));
    EXPECT_EQ(stamp, 7);
}

} // namespace
