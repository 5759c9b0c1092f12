// FAXPOST_STATUS=outcome as a black box: a run that lost something exits
// with the status of what went wrong and its record ends saying so, where
// the program's own status (the purge count) would have passed for success;
// without the setting the status stays the purge count.
#include <functional>

#include "run_harness.h"

namespace {

// The using declarations make these Site members public, so the setup lambdas in the case table
// can reach them through an OutcomeStatus reference; protected access from the test's generated
// class through that base reference would be refused.
class OutcomeStatus : public Site {
public:
    // The cases below set the site up through these.
    using Site::install_standin;
    using Site::msgs_;
    using Site::node_;
};

// The record's last line, without its line end.
std::string last_line(const fs::path &record)
{
    // With no line end at all, rfind returns npos and npos + 1 wraps to 0, so the whole text comes
    // back; an empty record gives an empty string. For "a\nb\n" the final line end goes first,
    // then the text after the last '\n', "b", is returned.
    std::string text = read_bytes(record);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

bool ends_with(const std::string &text, const std::string &end)
{
    // The size test comes first, so text.size() - end.size() never wraps around when the ending is
    // longer than the text.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One row of the table: the status expected from the same setup without and with
// FAXPOST_STATUS=outcome, and the text the record's last line must end with; only the end is
// matched, so the date, time and process number in front stay open.
struct OutcomeCase {
    const char *name;
    std::function<void(OutcomeStatus &)> setup;
    std::vector<std::string> args;
    int own_status;       // without the setting
    int outcome_status;   // with FAXPOST_STATUS=outcome
    const char *record_end;
};

TEST_F(OutcomeStatus, EachFailureHasItsStatusAndRecordLine)
{
    // No write bits for anyone: the list stays readable but cannot be written, which the table
    // expects to leave it unconsumed, status 2 under the setting.
    const fs::perms ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const OutcomeCase cases[] = {
        {"sound run: one fax sent, two files purged",
         [](OutcomeStatus &s) {
             s.install_standin("zfax");
             // User 42, then one document and number pair, each line ended by CR LF.
             write_bytes(s.node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
         },
         {"FAX", "/T=0"}, 2, 0,
         ": outcome: status 0: every request handed on and every notice written "
         "(FAXPOST_STATUS=outcome; the run's own status 2)"},
        {"no list",
         [](OutcomeStatus &s) { s.install_standin("zfax"); },
         {"FAX", "/T=0"}, 0, 0,
         ": outcome: status 0: every request handed on and every notice written "
         "(FAXPOST_STATUS=outcome; the run's own status 0)"},
        {"list not consumed: read-only",
         [ro](OutcomeStatus &s) {
             s.install_standin("zfax");
             write_bytes(s.node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
             fs::permissions(s.node_ / "FAXPEND.LST", ro);
         },
         {"FAX", "/T=0"}, 36, 2,
         ": outcome: status 2: the list was not consumed (FAXPOST_STATUS=outcome; the run's own status 36)"},
        {"notices not written: no message folder",
         [](OutcomeStatus &s) {
             s.install_standin("zfax");
             // Without the message folder every notice fails, yet the run's own status is still
             // the purge count 2; only the setting turns this into 3.
             fs::remove_all(s.msgs_);
             write_bytes(s.node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
         },
         {"FAX", "/T=0"}, 2, 3,
         ": outcome: status 3: a notice could not be written (FAXPOST_STATUS=outcome; the run's own status 2)"},
        {"program not started: no bitfax",
         [](OutcomeStatus &s) { write_bytes(s.node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n"); },
         {"FAX", "/T=2"}, 2, 4,
         ": outcome: status 4: a package program could not be started "
         "(FAXPOST_STATUS=outcome; the run's own status 2)"},
    };
    for (const OutcomeCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool outcome : {false, true}) {
            SCOPED_TRACE(outcome ? "FAXPOST_STATUS=outcome" : "unset");
            // Each case runs twice, each time on a fresh site, so the list, stale files and record
            // of one run never reach the next.
            TearDown();
            SetUp();
            c.setup(*this);
            // Two stale files for the purge give the own status 2 of the sound run; the no-list
            // case expects 0, so that run ends before purging.
            write_old_file(infile_ / "OLD1.DAT", "1");
            write_old_file(infile_ / "OLD2.DAT", "2");
            const fs::path record = root_ / "run.log";
            // The record is asked for in both variants, so the unset runs can be checked for
            // having no outcome line.
            std::vector<std::string> env = {"FAXPOST_LOG=" + record.string()};
            if (outcome)
                env.push_back("FAXPOST_STATUS=outcome");
            const RunResult r = run(c.args, env);
            EXPECT_EQ(r.status, outcome ? c.outcome_status : c.own_status) << r.out;
            if (outcome)
                EXPECT_TRUE(ends_with(last_line(record), c.record_end)) << last_line(record);
            else
                EXPECT_EQ(last_line(record).find("outcome"), std::string::npos) << last_line(record);
        }
    }
}

// Only the exact word counts: anything else leaves the purge count.
TEST_F(OutcomeStatus, OtherValuesKeepThePurgeCount)
{
    install_standin("zfax");
    // An empty value, another case, a plural and a digit: none is the exact word, so each run
    // returns 1, the count of its one purged file, although the missing message folder would give
    // 3 under the setting.
    for (const char *value : {"", "OUTCOME", "outcomes", "1"}) {
        SCOPED_TRACE(value);
        // Written anew each time, because each run consumes the list and purges OLD.DAT.
        write_bytes(node_ / "FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
        write_old_file(infile_ / "OLD.DAT", "1");
        fs::remove_all(msgs_);
        const RunResult r = run({"FAX", "/T=0"}, {std::string("FAXPOST_STATUS=") + value});
        EXPECT_EQ(r.status, 1) << r.out;
    }
}

} // namespace
