// faxpost as a black box: the run record FAXPOST_LOG names. Every run
// appends whole lines saying what it did; the screen stays as it is; runs
// of two nodes appending at once never mix within a line.
#include <future>
#include <map>
#include <regex>
#include <sstream>

#include "run_harness.h"

namespace {

// One line of the record: the date and time, the process number, the body.
const std::regex kLine(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) faxpost\[(\d+)\]: (.*)$)");
// A notice timestamp inside a body, which the expectations leave open.
const std::regex kStamp(R"([A-Z][a-z]{2} \d\d, \d{4} @ \d\d:\d\d:\d\d)");

// The record as read back: bodies lose the date, time and process prefix and have notice
// timestamps replaced by <time>, so whole lines compare exactly; by_process groups the same bodies
// by process number, which is how two runs sharing one file are told apart.
struct Record {
    std::vector<std::string> bodies;       // in file order, timestamps as <time>
    std::map<std::string, std::vector<std::string>> by_process;
    bool whole = true;                     // every line has the form above
};

Record read_record(const fs::path &file)
{
    Record rec;
    const std::string text = read_bytes(file);
    // A last line without its line end counts as not whole even when it matches the form, since a
    // cut-off append would look like that.
    if (!text.empty() && text.back() != '\n')
        rec.whole = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        // A line of the wrong form is reported and skipped rather than stopping the read, so every
        // broken line shows up.
        if (!std::regex_match(line, m, kLine)) {
            ADD_FAILURE() << "not a whole record line: " << line;
            rec.whole = false;
            continue;
        }
        // The three-letter month, day, year, '@' and clock of a notice stamp become <time>, since
        // they depend on when the run happened.
        const std::string body = std::regex_replace(m[3].str(), kStamp, "<time>");
        rec.bodies.push_back(body);
        rec.by_process[m[2].str()].push_back(body);
    }
    return rec;
}

class RunRecord : public Site {
protected:
    void SetUp() override
    {
        Site::SetUp();
        record_ = root_ / "faxpost.log";
        // The start line shows the node directory resolved, so the expectation uses the canonical
        // path rather than node_ as given.
        node_real_ = fs::canonical(node_).string();
        // The program reports paths in DOS form, so the notice file is spelled with backslashes:
        // DATA\MSGS beside the control directory, 0042.MSG for the lists' user 42.
        msg_path_ = ctrl_.string() + "\\..\\DATA\\MSGS\\0042.MSG";
    }
    std::vector<std::string> log_env() { return {"FAXPOST_LOG=" + record_.string()}; }
    std::string notice(const std::string &what) const
    {
        // The \x01 colour bytes and \x0D\x0A are literal backslash text here, as the record writes
        // control bytes out as \xNN.
        return "notice \"\\x01r\\x01hVelmar FAX:\\x01y " + what + "\\x0D\\x0A\" written to \"" +
               msg_path_ + "\"";
    }
    fs::path record_;
    std::string node_real_, msg_path_;
};

TEST_F(RunRecord, ZfaxRunWithRetriesFailuresAndARefusal)
{
    install_standin("zfax");
    // One plan line per start: request A exits 40 and is started again, then exits 0 and is
    // reported SENT; B exits 5 and is not retried; C's number /X is refused before any start.
    write_bytes(root_ / "plan", "exit 40\nexit 0\nexit 5\n");
    write_bytes(node_ / "FAXPEND.LST",
                "42\r\nA.TXT\r\n5551234\r\nB.TXT\r\n5550000\r\nC.TXT\r\n/X\r\n");
    write_old_file(infile_ / "OLD.TIF", "x");

    std::vector<std::string> env = log_env();
    env.push_back("STANDIN_PLAN=" + (root_ / "plan").string());
    // /A=3 shows up as attempt limit 3 in the settings line; status 1 is the purge count, from
    // OLD.TIF.
    RunResult r = run({"FAX", "/T=0", "/A=3"}, env);
    EXPECT_EQ(r.status, 1);

    const Record rec = read_record(record_);
    EXPECT_TRUE(rec.whole);
    // One process number for the whole record, since only this run appends.
    EXPECT_EQ(rec.by_process.size(), 1u);
    const std::string data = ctrl_.string() + "\\..\\DATA\\";
    EXPECT_EQ(rec.bodies, (std::vector<std::string>{
        "start: faxpost \"FAX\" \"/T=0\" \"/A=3\" in \"" + node_real_ + "\"",
        "settings: type 0, attempt limit 3, fax program directory \"FAX\\\", data directory \"" + data + "\"",
        "FAXPEND.LST read and deleted: user 42, requests 3, left out 0",
        "request 1: user 42, document \"A.TXT\", number \"5551234\"",
        "program \"FAX\\zfax\" with \"1 A.TXT 5551234\": exit code 40",
        "program \"FAX\\zfax\" with \"1 A.TXT 5551234\": exit code 0",
        notice("Your FAX was SENT on <time>"),
        "request 2: user 42, document \"B.TXT\", number \"5550000\"",
        "program \"FAX\\zfax\" with \"1 B.TXT 5550000\": exit code 5",
        notice("Your FAX attempt FAILED!  Please try again."),
        "request 3: user 42, document \"C.TXT\", number \"/X\"",
        "request 3 refused: its fax number begins with '/' or '-'; nothing started",
        notice("Your FAX attempt FAILED!  Please try again."),
        "purge of INFILE: deleted 1",
        "end: status 1",
    }));
}

// The screen is the same with a record as without one.
TEST_F(RunRecord, TheScreenStaysAsItIs)
{
    install_standin("zfax");
    // A refused request and one sent, with the message folder gone, so the screen carries error
    // messages that a record must not change.
    const std::string list = "42\r\nA.TXT\r\n/X\r\nB.TXT\r\n555\r\n";
    fs::remove_all(msgs_);   // notices fail, with their messages
    write_bytes(node_ / "FAXPEND.LST", list);
    RunResult without = run({"FAX", "/T=1"});
    // Written again because the first run reads and deletes the list.
    write_bytes(node_ / "FAXPEND.LST", list);
    RunResult with = run({"FAX", "/T=1"}, log_env());
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.status, without.status);
    EXPECT_NE(with.out.find("Error opening/creating"), std::string::npos);
    // Without any record lines, equal screens would say nothing about the record's effect on them.
    EXPECT_FALSE(read_record(record_).bodies.empty());
}

struct TypeRun {
    int type;
    std::string installed;             // the one program present
    std::string converted;             // what the converter leaves ("" none)
    std::vector<std::string> started;  // the program lines expected
};

// Converting types with a program missing and the message folder gone: the
// record shows each start and its result, the converted file deleted, and
// the attempted notice that could not be written.
TEST_F(RunRecord, ConvertingTypesWithFailures)
{
    // Types 2 and 6 have no converter and no program installed, so their one start fails; the
    // others install only the converter, whose file the run deletes after the send program fails
    // to start. Type 7 starts bgfax twice, /INIT first.
    const TypeRun runs[] = {
        {2, "", "", {"program \"FAX\\bitfax\" with \"-fDOC.TXT -p5551234\": not started"}},
        {3, "convert", "DOC.qfx",
         {"program \"FAX\\convert\" with \"DOC.TXT /s /n\": exit code 0",
          "program \"FAX\\qld001\" with \"3 /F:DOC.qfx /FN:5551234\": not started",
          "converted file \"DOC.qfx\" deleted"}},
        {4, "convert", "DOC",
         {"program \"FAX\\convert\" with \"/ft /p11 DOC.TXT\": exit code 0",
          "program \"FAX\\ccomsend\" with \"DOC 5551234\": not started",
          "converted file \"DOC\" deleted"}},
        {5, "convert", "DOC.001",
         {"program \"FAX\\convert\" with \"DOC.TXT /e /n\": exit code 0",
          "program \"FAX\\sendafax\" with \"DOC.001 5551234\": not started",
          "converted file \"DOC.001\" deleted"}},
        {6, "", "", {"program \"FAX\\sendfax\" with \"5551234 DOC.TXT\": not started"}},
        {7, "makefax", "DOC.OUT",
         {"program \"FAX\\makefax\" with \"DOC.TXT DOC.OUT\": exit code 0",
          "program \"FAX\\bgfax\" with \"/INIT\": not started",
          "program \"FAX\\bgfax\" with \"/SEND:14400 DOC.OUT 5551234\": not started",
          "converted file \"DOC.OUT\" deleted"}},
    };
    fs::remove_all(msgs_);
    const std::string msg = ctrl_.string() + "\\..\\DATA\\MSGS\\0042.MSG";
    for (const TypeRun &t : runs) {
        SCOPED_TRACE("type " + std::to_string(t.type));
        // A fresh fax folder per type, so the converter installed for an earlier type is not there
        // for 2 or 6.
        fs::remove_all(fax_);
        fs::create_directories(fax_);
        // Each type then reads only its own lines.
        fs::remove(record_);
        std::vector<std::string> env = log_env();
        if (!t.installed.empty()) {
            install_standin(t.installed);
            write_bytes(root_ / "plan", "create " + t.converted + "\n");
            fs::remove(root_ / "plan.next");
            env.push_back("STANDIN_PLAN=" + (root_ / "plan").string());
        }
        write_bytes(node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n5551234\r\n");
        RunResult r = run({"FAX", "/T=" + std::to_string(t.type)}, env);
        // No stale files were written, so the purge count and the status are 0 even though nothing
        // was sent.
        EXPECT_EQ(r.status, 0);

        // The notice of the attempt comes before any program line and is not written, because the
        // message folder was removed before the loop.
        std::vector<std::string> want = {
            "start: faxpost \"FAX\" \"/T=" + std::to_string(t.type) + "\" in \"" + node_real_ + "\"",
            "settings: type " + std::to_string(t.type) +
                ", attempt limit 10, fax program directory \"FAX\\\", data directory \"" +
                ctrl_.string() + "\\..\\DATA\\\"",
            "FAXPEND.LST read and deleted: user 42, requests 1, left out 0",
            "request 1: user 42, document \"DOC.TXT\", number \"5551234\"",
            "notice \"\\x01r\\x01hVelmar FAX:\\x01y Your FAX was attempted on <time>\\x0D\\x0A\" "
            "NOT written: \"" + msg + "\" cannot be opened",
        };
        want.insert(want.end(), t.started.begin(), t.started.end());
        want.push_back("purge of INFILE: deleted 0");
        want.push_back("end: status 0");
        EXPECT_EQ(read_record(record_).bodies, want);
    }
}

TEST_F(RunRecord, EndingsWithoutASend)
{
    struct Case {
        std::string list;   // "" for no list
        std::vector<std::string> args;
        std::string last;
    };
    // No list ends the run right after its start; a 300-character fax program directory ends it
    // with status 33 before the list is touched.
    const Case cases[] = {
        {"", {"FAX"}, "end: no FAXPEND.LST; status 0"},
        {"42\r\n", {std::string(300, 'D')},
         "end: the fax program directory is too long; nothing touched; status 33"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last);
        fs::remove(record_);
        if (!c.list.empty())
            write_bytes(node_ / "FAXPEND.LST", c.list);
        run(c.args, log_env());
        const Record rec = read_record(record_);
        ASSERT_FALSE(rec.bodies.empty());
        // rfind from position 0 can only match at the start, so this tests that the first line
        // begins with the start text.
        EXPECT_EQ(rec.bodies.front().rfind("start: faxpost ", 0), 0u);
        EXPECT_EQ(rec.bodies.back(), c.last);
    }
}

// A caller's field can hold bytes that would start a line of their own; the
// record shows them escaped, so each line stays one line.
TEST_F(RunRecord, ControlBytesInFieldsStayInsideTheirLine)
{
    // A bare CR and an ESC sequence inside the document name and a quote inside the number; the
    // record must show them as \x0D, \x1B and \x22 and still have every line whole.
    write_bytes(node_ / "FAXPEND.LST", std::string("42\r\nA\rB\x1b[2J.TXT\r\n5\"55\r\n"));
    run({"FAX", "/T=8"}, log_env());
    const Record rec = read_record(record_);
    EXPECT_TRUE(rec.whole);
    EXPECT_NE(std::find(rec.bodies.begin(), rec.bodies.end(),
                        "request 1: user 42, document \"A\\x0DB\\x1B[2J.TXT\", number \"5\\x2255\""),
              rec.bodies.end());
}

// Two nodes run at the same moment with one record: every line whole, and
// each run's lines in its own order.
TEST_F(RunRecord, TwoRunsAppendingAtOnce)
{
    const fs::path node2 = root_ / "SBBS" / "NODE2";
    fs::create_directories(node2);
    const int kRequests = 40;
    std::string list = "42\r\n";
    for (int i = 0; i < kRequests; ++i)
        list += "DOC" + std::to_string(i) + ".TXT\r\n555" + std::to_string(i) + "\r\n";
    write_bytes(node_ / "FAXPEND.LST", list);
    write_bytes(node2 / "FAXPEND.LST", list);

    // run_program is given the whole environment: TZ, the control directory and the shared record,
    // plus any sanitizer settings from the test's own environment.
    std::vector<std::string> env = {"TZ=UTC0", "SBBSCTRL=" + ctrl_.string(),
                                    "FAXPOST_LOG=" + record_.string()};
    for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    // Both runs start on their own threads at once, each in its own node directory with its own
    // list, appending to one record.
    auto one = std::async(std::launch::async, [&] {
        return run_program(FAXPOST_BIN, node_, {"faxpost", "/T=8"}, env);
    });
    auto two = std::async(std::launch::async, [&] {
        return run_program(FAXPOST_BIN, node2, {"faxpost", "/T=8"}, env);
    });
    EXPECT_EQ(one.get().status, 0);
    EXPECT_EQ(two.get().status, 0);

    const Record rec = read_record(record_);
    EXPECT_TRUE(rec.whole);
    // Two process numbers, so each run's lines can be checked on their own and in order.
    ASSERT_EQ(rec.by_process.size(), 2u);
    // start, settings, list, a request and its notice each, purge, end.
    for (const auto &run_lines : rec.by_process) {
        const std::vector<std::string> &b = run_lines.second;
        // Start, settings and list lines, a request line and a notice per request, then purge and
        // end: 5 + 2 * 40 = 85 lines.
        ASSERT_EQ(b.size(), static_cast<size_t>(5 + 2 * kRequests));
        EXPECT_EQ(b.front().rfind("start: faxpost \"/T=8\" in ", 0), 0u);
        EXPECT_EQ(b[2], "FAXPEND.LST read and deleted: user 42, requests 40, left out 0");
        for (int i = 0; i < kRequests; ++i) {
            // Request i + 1 sits at index 3 + 2i with its notice right after: request 1 at 3,
            // request 40 at 81 and its notice at 82, leaving 83 for the purge and 84 for the end.
            EXPECT_EQ(b[3 + 2 * i], "request " + std::to_string(i + 1) + ": user 42, document \"DOC" +
                                        std::to_string(i) + ".TXT\", number \"555" +
                                        std::to_string(i) + "\"");
            EXPECT_EQ(b[4 + 2 * i].rfind("notice \"\\x01r\\x01hVelmar FAX:\\x01y Your FAX was attempted on <time>", 0), 0u);
        }
        EXPECT_EQ(b.back(), "end: status 0");
    }
}

} // namespace
