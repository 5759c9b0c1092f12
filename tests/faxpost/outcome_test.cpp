// Outcome notices for faxes handed to a fax server: the record's text, the
// reasons in plain words, the notices, and the collection over a real
// private folder and real message files, with the server's answers given by
// the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "dos/private_store.h"
#include "faxpost/command_line.h"
#include "faxpost/outcomes.h"
#include "faxpost/run_state.h"
#include "shared/console.h"
#include "support/test_files.h"
#include "support/test_files_posix.h"

namespace fs = std::filesystem;

namespace {

// A well-formed record: a version line, then the user, number, job id, server as host:port and
// submission time in seconds, each line ending in a newline.
const char kGoodRecord[] = "velmar-fax-outcome 1\nuser 42\nnumber 555-0100\njob 17\n"
                           "server 127.0.0.1:4559\nsubmitted 1797156607\n";

TEST(OutcomeRecord, RoundTripAndRefusals)
{
    OutcomeRecord r;
    // Parsing and then formatting the same record gives back its text byte for byte.
    ASSERT_TRUE(parse_outcome_record(kGoodRecord, r));
    EXPECT_EQ(r.user, 42);
    EXPECT_STREQ(r.number, "555-0100");
    EXPECT_STREQ(r.job, "17");
    EXPECT_STREQ(r.server, "127.0.0.1:4559");
    EXPECT_EQ(r.submitted, 1797156607);
    EXPECT_FALSE(r.failed);
    char text[kRecordSize];
    ASSERT_TRUE(format_outcome_record(r, text, sizeof text));
    EXPECT_STREQ(text, kGoodRecord);

    // A failed submission: no job, a reason cleaned on the way in.
    ASSERT_TRUE(parse_outcome_record("velmar-fax-outcome 1\nuser 65535\nnumber +1(555)0101\njob -\n"
                                     "server -\nsubmitted 5\nfailed the fax server\x1b[2J could "
                                     "not be reached %s\nlater 1\n",
                                     r));
    // A dash stands for no job and no server. 65535 is still a valid user, and the trailing
    // unknown "later" line does not make the parse refuse.
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.user, 65535);
    // The escape byte became a blank and the trailing "%s" vanished, so no control byte and no '%'
    // reaches the stored reason.
    EXPECT_STREQ(r.reason, "the fax server [2J could not be reached");

    // Each of these is refused: another version, a number with ';' or letters, a job id that is
    // not all digits, and a server that begins with '-' or holds a blank. So are a user past
    // 65535, a missing time, a last line without its newline, and a job of "-" with no failed
    // line.
    const char *bad[] = {
        "",
        "velmar-fax-outcome 2\nuser 42\nnumber 1\njob 1\nserver -\nsubmitted 1\n",
        "velmar-fax-outcome 1\nuser 42\nnumber 555;ATH\njob 1\nserver -\nsubmitted 1\n",
        "velmar-fax-outcome 1\nuser 42\nnumber 555\njob 1x\nserver -\nsubmitted 1\n",
        "velmar-fax-outcome 1\nuser 42\nnumber 555\njob 1\nserver -h\nsubmitted 1\n",
        "velmar-fax-outcome 1\nuser 42\nnumber 555\njob 1\nserver a b\nsubmitted 1\n",
        "velmar-fax-outcome 1\nuser 65536\nnumber 555\njob 1\nserver -\nsubmitted 1\n",
        "velmar-fax-outcome 1\nuser 42\nnumber 555\njob 1\nserver -\n",                // no time
        "velmar-fax-outcome 1\nuser 42\nnumber 555\njob 1\nserver -\nsubmitted 1",     // cut short
        "velmar-fax-outcome 1\nuser 42\nnumber 555\njob -\nserver -\nsubmitted 1\n",   // nothing to ask
    };
    for (const char *text_in : bad)
        EXPECT_FALSE(parse_outcome_record(text_in, r)) << text_in;
}

TEST(OutcomeReason, PlainWordsNeverTheServersBytes)
{
    const struct {
        const char *status;
        const char *reason;
    } cases[] = {
        {"Busy signal detected", "the line was busy"},
        {"No answer from remote", "no fax machine answered"},
        {"Too many attempts to dial: No carrier detected", "no fax machine answered"},
        {"No local dialtone", "no dial tone"},
        {"Kill time expired", "not sent in time"},
        {"Job aborted by request", "removed from the fax queue"},
        {"Too many attempts to transmit: Failure to train", "the call failed too often"},
        {"", "the fax server gave no reason"},
        {"\x01\x02%%%\r\n", "the fax server gave no reason"},
        {"Remote fax disconnected prematurely", "Remote fax disconnected prematurely"},
        {"Modem\x1b[31m locked up\r\n\x07", "Modem 31m locked up"},
        {"%s%s%n and more words than fit into the forty characters", "s s n and more words than fit into the"},
    };
    // Known server texts map to fixed plain phrases, and a dial failure ending in "No carrier
    // detected" also reads as no answer. Empty text, or text with no plain words, gets the fixed
    // no-reason phrase. Unknown texts keep only their plain characters, with every other run made
    // one blank. The last case shows the cut falls at a word end: "...into the" is 38 characters,
    // and the next word would pass 40.
    for (const auto &c : cases) {
        char out[kReasonSize];
        outcome_reason(c.status, out);
        EXPECT_STREQ(out, c.reason) << c.status;
    }
    // Whatever comes: at most 40 printable characters, never a '%'.
    std::string huge(100000, 'x');
    // Plants every byte value from 1 to 255 at each seventh place in a text far longer than any
    // buffer.
    for (int i = 0; i < 256; ++i)
        huge[static_cast<size_t>(i) * 7] = static_cast<char>(i == 0 ? 1 : i);
    char out[kReasonSize];
    outcome_reason(huge.c_str(), out);
    EXPECT_LE(std::strlen(out), 40u);
    for (const char *p = out; *p; ++p)
        EXPECT_TRUE(*p >= 0x20 && *p < 0x7F && *p != '%') << static_cast<int>(*p);
}

TEST(OutcomeNotice, SentAndFailedByteForByte)
{
    ::setenv("TZ", "UTC0", 1);
    OutcomeRecord r;
    ASSERT_TRUE(parse_outcome_record(kGoodRecord, r));
    char text[256];
    // A SENT notice shows the given time in the local zone from TZ; a FAILED one ignores the time
    // and shows the reason in parentheses.
    compose_outcome_notice(r, true, 1797156607, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "\x01r\x01hVelmar FAX:\x01y Your FAX to 555-0100 was SENT on Dec 13, 2026 @ 10:10:07\r\n");
    compose_outcome_notice(r, false, 0, "the line was busy", text, sizeof text);
    EXPECT_STREQ(text,
                 "\x01r\x01hVelmar FAX:\x01y Your FAX to 555-0100 FAILED (the line was busy).  Please try again.\r\n");
    ::setenv("TZ", "EST5EDT", 1);
    compose_outcome_notice(r, true, 1797156607, nullptr, text, sizeof text);
    // The same instant, 10:10:07 in UTC, reads 05:10:07 under EST5EDT.
    EXPECT_NE(std::strstr(text, "was SENT on Dec 13, 2026 @ 05:10:07\r\n"), nullptr);
}

// The server as the test has it: job id to answer.
struct FakeServer {
    // The answer for each job id, copied into the report when that job is asked about.
    std::map<std::string, JobReport> jobs;
    // When set, every ask reports the server unreachable.
    bool down = false;
    // Counts every ask, whether it is answered or not.
    int asked = 0;
};

// Stands in for asking a real fax server; context carries the FakeServer the test set up.
AskResult fake_ask(const char *server, const char *job, JobReport &report, void *context)
{
    (void)server;
    FakeServer &fake = *static_cast<FakeServer *>(context);
    ++fake.asked;
    if (fake.down)
        return kAskUnreachable;
    auto it = fake.jobs.find(job);
    if (it == fake.jobs.end())
        return kAskNoSuchJob;
    report = it->second;
    return kAskAnswered;
}

JobReport report_of(JobFate fate, const char *state, const char *status, int64_t when,
                    const char *number = "")
{
    JobReport r;
    // Zeroed first so that every field report_of does not set is empty or zero; the texts are
    // copied bounded by each field's size.
    std::memset(&r, 0, sizeof r);
    r.fate = fate;
    std::snprintf(r.state, sizeof r.state, "%s", state);
    std::snprintf(r.status, sizeof r.status, "%s", status);
    r.done_time = when;
    std::snprintf(r.number, sizeof r.number, "%s", number);
    return r;
}

// A host BBS's data directory with MSGS, and an outcome folder of our own.
class Collection : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = make_temp_dir("faxpost-outcomes");
        ASSERT_FALSE(root_.empty());
        // DATA/MSGS is where notices land, as msg reads them; CTRL gives the data directory
        // through set_data_dir.
        fs::create_directories(root_ / "DATA" / "MSGS");
        fs::create_directories(root_ / "CTRL");
        folder_ = root_ / "state" / "outcomes";
        char why[200];
        // private_folder makes the outcome folder and checks it; why holds its reason if it
        // refuses.
        ASSERT_TRUE(dos::private_folder(folder_.c_str(), why, sizeof why)) << why;
        ::setenv("TZ", "UTC0", 1);
        set_data_dir((root_ / "CTRL").c_str());
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void put(const std::string &name, const std::string &user, const std::string &number,
             const std::string &job, int64_t submitted, const char *failed = nullptr)
    {
        // Writes <name>.rec in the outcome folder with the fixed server address; a failed text
        // adds a failed line, as for a submission that never reached a server.
        std::string text = "velmar-fax-outcome 1\nuser " + user + "\nnumber " + number + "\njob " + job +
                           "\nserver 127.0.0.1:4559\nsubmitted " + std::to_string(submitted) + "\n";
        if (failed != nullptr)
            text += std::string("failed ") + failed + "\n";
        ASSERT_TRUE(dos::private_write(folder_.c_str(), (name + ".rec").c_str(), text.data(), text.size()));
    }

    // collect: one pass at NOW; its status and its screen.
    int collect(int64_t now, std::string *screen = nullptr, int64_t forget = 3600)
    {
        // The fields in order: the folder, the pass's time, the age after which a job the server
        // does not know is given up, and the ask function and its context.
        CollectSettings s{folder_.c_str(), now, forget, fake_ask, &server_};
        ::testing::internal::CaptureStdout();
        int status = collect_outcomes(s);
        // Flushes the console buffer before the capture ends so that every line of the pass is
        // caught.
        con_flush();
        std::string out = ::testing::internal::GetCapturedStdout();
        if (screen != nullptr)
            *screen = out;
        return status;
    }

    std::string msg(const char *file) { return read_bytes(root_ / "DATA" / "MSGS" / file); }
    // Names in directory order, each followed by a blank. Tests compare it only when it holds at
    // most one name, or by its length.
    std::string folder_listing()
    {
        std::string out;
        for (const auto &e : fs::directory_iterator(folder_))
            out += e.path().filename().string() + " ";
        return out;
    }

    fs::path root_, folder_;
    FakeServer server_;
};

const std::string kPrefix = "\x01r\x01hVelmar FAX:\x01y ";

TEST_F(Collection, EachOutcomeOnceInItsCallersFile)
{
    // t0 + 60 is Dec 13, 2026 08:21:00 in UTC, the time seen in the notices below.
    const int64_t t0 = 1797150000;
    put("a", "42", "555-0100", "1", t0);
    put("b", "7", "5550101", "2", t0);
    put("c", "42", "5550102", "3", t0);
    // A record already marked failed gets its notice without the server being asked.
    put("d", "7", "5550103", "-", t0, "the fax server could not be reached");
    server_.jobs["1"] = report_of(kFateDone, "DONE", "", t0 + 60, "555-0100");
    server_.jobs["2"] = report_of(kFateFailed, "FAILED", "Busy signal detected", t0 + 60);
    server_.jobs["3"] = report_of(kFateUnderWay, "SLEEPING", "No carrier detected", 0);

    std::string screen;
    // Records a, b and d get their notices and are removed; c is still under way, so it stays and
    // is shown as pending.
    EXPECT_EQ(collect(t0 + 100, &screen), 0);
    // The notice's time is the server's done time, not the time of the pass.
    EXPECT_EQ(msg("0042.MSG"), kPrefix + "Your FAX to 555-0100 was SENT on Dec 13, 2026 @ 08:21:00\r\n");
    EXPECT_EQ(msg("0007.MSG"),
              kPrefix + "Your FAX to 5550101 FAILED (the line was busy).  Please try again.\r\n" + kPrefix +
                  "Your FAX to 5550103 FAILED (the fax server could not be reached).  Please try again.\r\n");
    EXPECT_NE(screen.find("pending  c  user 42  number 5550102  job 3  server 127.0.0.1:4559  state SLEEPING"),
              std::string::npos)
        << screen;
    EXPECT_EQ(folder_listing(), "c.rec ");

    // Again, and again once the last one is done: one notice each, ever.
    EXPECT_EQ(collect(t0 + 200), 0);
    // Done 150 s after t0, which gives 08:22:30; this notice is appended after the earlier one.
    server_.jobs["3"] = report_of(kFateDone, "DONE", "", t0 + 150);
    EXPECT_EQ(collect(t0 + 300), 0);
    EXPECT_EQ(collect(t0 + 400), 0);
    EXPECT_EQ(msg("0042.MSG"), kPrefix + "Your FAX to 555-0100 was SENT on Dec 13, 2026 @ 08:21:00\r\n" +
                                   kPrefix + "Your FAX to 5550102 was SENT on Dec 13, 2026 @ 08:22:30\r\n");
    EXPECT_EQ(folder_listing(), "");
}

TEST_F(Collection, ServerDownLosesNothing)
{
    const int64_t t0 = 1797150000;
    put("a", "42", "555-0100", "1", t0);
    put("b", "42", "555-0101", "2", t0);
    server_.down = true;
    std::string screen;
    // Status 1 marks a pass in which a server could not be asked.
    EXPECT_EQ(collect(t0 + 100, &screen), 1);
    EXPECT_EQ(server_.asked, 1) << "a server that did not answer is not asked again in the same pass";
    EXPECT_NE(screen.find("server 127.0.0.1:4559 could not be asked"), std::string::npos) << screen;
    EXPECT_EQ(msg("0042.MSG"), "");
    // The listing order is not fixed, so only its length is compared; both records stay.
    EXPECT_EQ(folder_listing().size(), std::string("a.rec b.rec ").size());

    // Back up, days later (the node was down too): the outcome arrives.
    server_.down = false;
    server_.jobs["1"] = report_of(kFateDone, "DONE", "", t0 + 60);
    server_.jobs["2"] = report_of(kFateFailed, "FAILED", "Job aborted by request", t0 + 60);
    // Three days on, both notices arrive with the server's done time, not the time of the late
    // pass.
    EXPECT_EQ(collect(t0 + 3 * 86400), 0);
    EXPECT_EQ(msg("0042.MSG"),
              kPrefix + "Your FAX to 555-0100 was SENT on Dec 13, 2026 @ 08:21:00\r\n" + kPrefix +
                  "Your FAX to 555-0101 FAILED (removed from the fax queue).  Please try again.\r\n");
}

TEST_F(Collection, ForgottenJobsFailAfterTheLimit)
{
    const int64_t t0 = 1797150000;
    put("a", "42", "555-0100", "1", t0);   // unknown to the server
    put("b", "42", "555-0101", "2", t0);   // the id now belongs to another number
    // The server's dial string differs from the record's number, so the report is not taken as
    // being about this fax; an empty dial string, as in other tests, does not count as a mismatch.
    server_.jobs["2"] = report_of(kFateDone, "DONE", "", t0 + 60, "5559999");
    std::string screen;
    EXPECT_EQ(collect(t0 + 100, &screen, 3600), 0);
    EXPECT_EQ(msg("0042.MSG"), "");
    EXPECT_NE(screen.find("state unknown to the server"), std::string::npos) << screen;
    // At t0 + 3600 both records are exactly 3600 s old, which already passes the limit of 3600, so
    // both fail.
    EXPECT_EQ(collect(t0 + 3600, nullptr, 3600), 0);
    EXPECT_EQ(msg("0042.MSG"),
              kPrefix + "Your FAX to 555-0100 FAILED (the fax server has no record of it).  Please try again.\r\n" +
                  kPrefix + "Your FAX to 555-0101 FAILED (the fax server has no record of it).  Please try again.\r\n");
}

TEST_F(Collection, HostileServerTextsNeverReachTheFile)
{
    const int64_t t0 = 1797150000;
    put("a", "42", "555-0100", "1", t0);
    put("b", "42", "555-0101", "2", t0);
    // 255 escape bytes with line ends, a control byte, format directives, DEL and a high byte in
    // the middle.
    std::string status(255, '\x1b');
    status.replace(10, 20, "\r\n\x01r%s%n\x7f\xff ATH");
    server_.jobs["1"] = report_of(kFateFailed, "FAILED", status.c_str(), 0);
    // A done time the server cannot mean: the collection's own time instead.
    server_.jobs["2"] = report_of(kFateDone, "D\x1b[J", "", t0 + 999999);
    EXPECT_EQ(collect(t0 + 100), 0);
    const std::string file = msg("0042.MSG");
    // Only plain words survive in the reason. The done time lies past the pass's time of t0 + 100,
    // so the notice shows 08:21:40 instead, and the state text never appears in the file.
    EXPECT_EQ(file, kPrefix + "Your FAX to 555-0100 FAILED (r s n ATH).  Please try again.\r\n" + kPrefix +
                        "Your FAX to 555-0101 was SENT on Dec 13, 2026 @ 08:21:40\r\n");
}

TEST_F(Collection, UnwrittenNoticeStaysForTheNextCollection)
{
    const int64_t t0 = 1797150000;
    put("a", "42", "555-0100", "1", t0);
    server_.jobs["1"] = report_of(kFateDone, "DONE", "", t0 + 60);
    // With MSGS gone, the notice cannot be written.
    fs::remove(root_ / "DATA" / "MSGS");
    std::string screen;
    // The status is still 0: the open error is shown and the record stays for the next pass.
    EXPECT_EQ(collect(t0 + 100, &screen), 0);
    EXPECT_NE(screen.find("Error opening/creating"), std::string::npos) << screen;
    EXPECT_EQ(folder_listing(), "a.rec ");
    fs::create_directories(root_ / "DATA" / "MSGS");
    EXPECT_EQ(collect(t0 + 200), 0);
    EXPECT_EQ(msg("0042.MSG"), kPrefix + "Your FAX to 555-0100 was SENT on Dec 13, 2026 @ 08:21:00\r\n");
}

TEST_F(Collection, LeftoversOfAStoppedCollectionAndStrangeFiles)
{
    const int64_t t0 = 1797150000;
    // Claimed by a collection that stopped: never a second notice.
    const std::string claimed = std::string(kGoodRecord);
    // A .sending file is a record claimed by a pass; this one is an hour old by its file time.
    ASSERT_TRUE(dos::private_write(folder_.c_str(), "old.sending", claimed.data(), claimed.size()));
    set_mtime(folder_ / "old.sending", static_cast<std::time_t>(std::time(nullptr) - 3600));
    ASSERT_TRUE(dos::private_write(folder_.c_str(), "new.sending", claimed.data(), claimed.size()));
    // Not a record; a link; a folder.
    ASSERT_TRUE(dos::private_write(folder_.c_str(), "junk.rec", "hello\n", 6));
    ASSERT_TRUE(write_bytes(root_ / "elsewhere", kGoodRecord));
    fs::create_symlink(root_ / "elsewhere", folder_ / "link.rec");
    fs::create_directory(folder_ / "dir.rec");
    // The link points at a record for job 17, which the server would report as done. Because no
    // notice is written and no ask is made, the link is not followed.
    server_.jobs["17"] = report_of(kFateDone, "DONE", "", t0);
    std::string screen;
    EXPECT_EQ(collect(t0 + 100, &screen), 0);
    EXPECT_EQ(msg("0042.MSG"), "");
    EXPECT_EQ(server_.asked, 0);
    // The old claim is dropped without a notice, and a .rec that holds no record is renamed to
    // .bad.
    EXPECT_NE(screen.find("dropped  old"), std::string::npos) << screen;
    EXPECT_NE(screen.find("set aside junk.bad"), std::string::npos) << screen;
    EXPECT_TRUE(fs::exists(folder_ / "new.sending")) << "a claim in progress is left to its collection";
    EXPECT_FALSE(fs::exists(folder_ / "old.sending"));
}

TEST(PrivateFolder, RefusedWhenOthersCouldReachIt)
{
    const fs::path root = make_temp_dir("faxpost-private");
    ASSERT_FALSE(root.empty());
    char why[200];
    // Made here: mode 700, parents included.
    ASSERT_TRUE(dos::private_folder((root / "a" / "b").c_str(), why, sizeof why)) << why;
    struct stat st;
    ASSERT_EQ(::stat((root / "a" / "b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directory(root / "open");
    fs::permissions(root / "open", fs::perms(0755));
    // Refused: a folder that others can read and enter.
    EXPECT_FALSE(dos::private_folder((root / "open").c_str(), why, sizeof why));

    fs::create_directory(root / "shared");
    fs::permissions(root / "shared", fs::perms(0777));
    // A parent that anyone can write to is refused, unless its sticky bit is set.
    EXPECT_FALSE(dos::private_folder((root / "shared" / "mine").c_str(), why, sizeof why));
    fs::permissions(root / "shared", fs::perms(01777));
    EXPECT_TRUE(dos::private_folder((root / "shared" / "mine").c_str(), why, sizeof why)) << why;

    fs::create_directory(root / "real");
    fs::permissions(root / "real", fs::perms(0700));
    fs::create_directory_symlink(root / "real", root / "link");
    // A symbolic link to a closed folder is refused, and so is a relative path.
    EXPECT_FALSE(dos::private_folder((root / "link").c_str(), why, sizeof why));
    EXPECT_FALSE(dos::private_folder("relative/path", why, sizeof why));

    // Only root can give a folder to another user, so these checks run only as root.
    if (::geteuid() == 0) {
        // Someone else's folder, however closed.
        fs::create_directory(root / "theirs");
        fs::permissions(root / "theirs", fs::perms(0700));
        ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(dos::private_folder((root / "theirs").c_str(), why, sizeof why));
        EXPECT_STREQ(why, "owned by another user");
        // A file of theirs in our folder is not read.
        ASSERT_TRUE(write_bytes(root / "real" / "x.rec", kGoodRecord));
        ASSERT_EQ(::chown((root / "real" / "x.rec").c_str(), 65534, 65534), 0);
        char buf[kRecordSize];
        // private_read gives -1 for a file in the folder that another user owns.
        EXPECT_EQ(dos::private_read((root / "real").c_str(), "x.rec", buf, sizeof buf), -1);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}


// A fax server of the test's own on the loopback that answers every job
// with the given state and status text: whatever bytes it sends, the
// message file gets a notice in plain words.
class HostileServer {
public:
    // Binds to the loopback with port 0 so that the system picks a free port, which getsockname
    // reads back; a thread then serves one connection.
    HostileServer(std::string state, std::string status, std::string sendtime)
        : state_(std::move(state)), status_(std::move(status)), sendtime_(std::move(sendtime))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // shutdown wakes an accept that is still waiting when no client came, so join can return.
    ~HostileServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    // Serves a single client: a greeting, then one reply for each CRLF-ended line until QUIT or a
    // closed connection.
    void serve()
    {
        int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0)
            return;
        say(c, "220 hostile server ready.\r\n");
        std::string in;
        char buf[512];
        for (;;) {
            size_t eol;
            // Reads until a whole line is buffered; anything after it stays for the next command.
            while ((eol = in.find("\r\n")) == std::string::npos) {
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) {
                    ::close(c);
                    return;
                }
                in.append(buf, static_cast<size_t>(n));
            }
            const std::string line = in.substr(0, eol);
            in.erase(0, eol + 2);
            // USER logs in and JOB echoes the id back. The JPARM queries return the texts given to
            // the constructor, and the dial string always matches the record's number.
            if (line.rfind("USER", 0) == 0)
                say(c, "230 User logged in.\r\n");
            else if (line.rfind("JOB ", 0) == 0)
                say(c, "200 Current job: jobid: " + line.substr(4) + ".\r\n");
            else if (line == "JPARM STATE")
                say(c, "213 " + state_ + "\r\n");
            else if (line == "JPARM STATUS")
                say(c, "213 " + status_ + "\r\n");
            else if (line == "JPARM SENDTIME")
                say(c, "213 " + sendtime_ + "\r\n");
            else if (line == "JPARM DIALSTRING")
                say(c, "213 555-0100\r\n");
            else if (line == "QUIT") {
                say(c, "221 Goodbye.\r\n");
                ::close(c);
                return;
            } else
                say(c, "500 What?\r\n");
        }
    }
    // The result of the write is dropped; the (void)! form keeps the compiler from warning about
    // the unused result.
    static void say(int c, const std::string &text) { (void)!::write(c, text.data(), text.size()); }

    std::string state_, status_, sendtime_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(Collection, HostileServerThroughTheClient)
{
    // A busy text followed by control bytes, format directives and 5000 letters.
    std::string status = "Busy\x01r\x1b[2J%s%n";
    status += std::string(5000, 'A');
    const struct {
        const char *state;
        std::string status;
        const char *sendtime;
        std::string told;
    } cases[] = {
        {"FAILED", status, "", "Your FAX to 555-0100 FAILED (the line was busy).  Please try again.\r\n"},
        {"FAILED", std::string("\x7f\x1b]0;owned\x07 ") + std::string(300, '%'), "",
         "Your FAX to 555-0100 FAILED (0;owned).  Please try again.\r\n"},
        // A send time that is no time: the collection's own.
        {"DONE", "", "\x1b[2J99999999999999", ""},
        // A state that is no state: still on its way.
        {"DONE\x1b[5m", "", "", "pending"},
    };
    // Each case gets its own server on a fresh port and a fresh message file.
    for (const auto &c : cases) {
        HostileServer server(c.state, c.status, c.sendtime);
        fs::remove(root_ / "DATA" / "MSGS" / "0042.MSG");
        // Record h for job 9, pointing at this server's port.
        const std::string text = "velmar-fax-outcome 1\nuser 42\nnumber 555-0100\njob 9\nserver 127.0.0.1:" +
                                 std::to_string(server.port()) + "\nsubmitted 1\n";
        ASSERT_TRUE(dos::private_write(folder_.c_str(), "h.rec", text.data(), text.size()));
        ::setenv("FAX_OUTCOME_DIR", folder_.c_str(), 1);
        ::setenv("SBBSCTRL", (root_ / "CTRL").c_str(), 1);
        // run_outcomes is called the way the command line calls it, with the folder and the data
        // directory given through the environment set above.
        char arg0[] = "faxpost", arg1[] = "--outcomes";
        char *argv[] = {arg0, arg1, nullptr};
        ::testing::internal::CaptureStdout();
        const int result = run_outcomes(2, argv);
        con_flush();
        const std::string screen = ::testing::internal::GetCapturedStdout();
        ::unsetenv("FAX_OUTCOME_DIR");
        EXPECT_EQ(result, 0) << screen;
        const std::string file = msg("0042.MSG");
        if (c.told == "pending") {
            EXPECT_EQ(file, "");
            EXPECT_NE(screen.find("state unknown"), std::string::npos) << screen;
            // The record that is still pending is removed so the next case starts with an empty
            // folder.
            fs::remove(folder_ / "h.rec");
        } else if (c.told.empty()) {
            // SENT, stamped with this moment.
            EXPECT_EQ(file.rfind(kPrefix + "Your FAX to 555-0100 was SENT on ", 0), 0u) << file;
            // The prefix, the text, a 23-character timestamp and CRLF.
            EXPECT_EQ(file.size(), kPrefix.size() + std::strlen("Your FAX to 555-0100 was SENT on ") + 23 + 2);
        } else {
            EXPECT_EQ(file, kPrefix + c.told) << screen;
        }
        // The screen may show only printable characters and newlines, whatever the server sent.
        for (char ch : screen)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << "screen: " << screen;
        EXPECT_EQ(folder_listing(), "");
    }
}

} // namespace

namespace {

TEST(OutcomeFolder, SettingThenUnitThenUsersStateFolder)
{
    // The four variables outcome_folder consults, saved so the test can restore them afterwards.
    const char *names[] = {"FAX_OUTCOME_DIR", "STATE_DIRECTORY", "XDG_STATE_HOME", "HOME"};
    std::map<std::string, std::string> saved;
    for (const char *n : names)
        if (const char *v = std::getenv(n))
            saved[n] = v;
    for (const char *n : names)
        ::unsetenv(n);
    // A data directory in the shape set_data_dir gives; the folder's name depends on it.
    std::snprintf(g_data_dir, sizeof g_data_dir, "%s", "/sbbs/ctrl\\..\\DATA\\");
    char out[kOutcomeFolderSize];

    // With all four unset, there is nowhere to put the folder.
    EXPECT_FALSE(outcome_folder(out)) << "no home, no unit, no setting";
    ::setenv("HOME", "/home/bbs", 1);
    ASSERT_TRUE(outcome_folder(out));
    const std::string by_home = out;
    EXPECT_EQ(by_home.rfind("/home/bbs/.local/state/velmar-bbs-tools/outcomes/data-", 0), 0u) << by_home;
    // "data-" is followed by 16 characters derived from the data directory.
    EXPECT_EQ(by_home.size(), std::strlen("/home/bbs/.local/state/velmar-bbs-tools/outcomes/data-") + 16);
    ::setenv("XDG_STATE_HOME", "/var/state", 1);
    ASSERT_TRUE(outcome_folder(out));
    // XDG_STATE_HOME takes over from HOME.
    EXPECT_EQ(std::string(out).rfind("/var/state/velmar-bbs-tools/outcomes/data-", 0), 0u) << out;
    ::setenv("STATE_DIRECTORY", "/var/lib/velmar:/var/lib/other", 1);
    ASSERT_TRUE(outcome_folder(out));
    // STATE_DIRECTORY wins over both, and only its first entry before ':' is used.
    EXPECT_EQ(std::string(out).rfind("/var/lib/velmar/velmar-bbs-tools/outcomes/data-", 0), 0u) << out;
    // Another BBS, another folder.
    const std::string first = out;
    std::snprintf(g_data_dir, sizeof g_data_dir, "%s", "/bbs2/ctrl\\..\\DATA\\");
    ASSERT_TRUE(outcome_folder(out));
    EXPECT_NE(first, out);
    ::setenv("FAX_OUTCOME_DIR", "/srv/outcomes/node1", 1);
    ASSERT_TRUE(outcome_folder(out));
    // FAX_OUTCOME_DIR wins over all the others and is taken as it stands, with nothing appended.
    EXPECT_STREQ(out, "/srv/outcomes/node1");
    ::setenv("FAX_OUTCOME_DIR", "outcomes", 1);
    EXPECT_FALSE(outcome_folder(out)) << "a relative folder would lie in the node folder";

    for (const char *n : names)
        ::unsetenv(n);
    for (const auto &kv : saved)
        ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
    // Restores the environment and clears the data directory so later tests see neither.
    g_data_dir[0] = '\0';
}

} // namespace
