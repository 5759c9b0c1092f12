// Outcome notices for faxes handed to a fax server: the folder where the
// sending programs leave a pending-outcome record for each such fax, what
// a run passes to them about it, and the collection ("faxpost --outcomes")
// that asks the servers and tells each caller SENT or FAILED, once.
#pragma once
#include <cstddef>
#include <cstdint>

#include "faxpost/outcome_record.h"

enum { kOutcomeFolderSize = 1024 };

// outcome_folder: FAX_OUTCOME_DIR when set, else the default for this
// node's data directory (g_data_dir): STATE/velmar-bbs-tools/outcomes/
// data-XXXXXXXXXXXXXXXX, STATE being a systemd unit's STATE_DIRECTORY or
// else the user's state folder; one folder for each host BBS, since a
// record's user number means a caller of that BBS only.
// False (with nothing in OUT) when there is no state folder or FAX_OUTCOME_DIR
// is not an absolute path.
bool outcome_folder(char out[kOutcomeFolderSize]);

// pass_outcome_settings: what the package programs of this run need to
// leave a record: FAXPOST_USER (the caller's user number, 0 to 65535) and
// FAX_OUTCOME_DIR (set to the default when the sysop left it unset), in
// this program's environment, which every child inherits.
void pass_outcome_settings(int16_t user_number);

// What a server says of one job.
struct JobReport {
    JobFate fate;
    char state[16];          // the server's state word, for the listing
    char status[256];        // the server's status text: its bytes, unclean
    int64_t done_time;       // when the server last took the job up (UTC
                             // seconds); 0 when unknown
    char number[kNumberSize];// the job's number at the server; empty when
                             // unknown
};

enum AskResult {
    kAskAnswered,      // REPORT holds the answer
    kAskNoSuchJob,     // the server does not know the job (any more)
    kAskUnreachable,   // the server could not be asked
};

// AskJob: asks SERVER ("-" for the local one) about JOB.
using AskJob = AskResult (*)(const char *server, const char *job, JobReport &report,
                             void *context);

struct CollectSettings {
    const char *folder;       // the outcome folder (already checked)
    int64_t now;              // the current time, UTC seconds
    int64_t forget_seconds;   // a job unknown to its server this long after
                              // it was handed on gets a FAILED notice
    AskJob ask;
    void *ask_context;
};

// collect_outcomes: one pass over the folder. Every record whose fate is
// known gets its notice in its caller's message file (through the notice
// writer) and is removed; a record is claimed (renamed) before its notice
// is written, so that no two collections and no crash can write it twice,
// and put back when the notice could not be written. Prints one line for
// each record still pending and each notice delivered. Returns 0, or 1
// when a server could not be asked.
int collect_outcomes(const CollectSettings &settings);

// run_outcomes: "faxpost --outcomes" (argv[1]): the data directory from
// SBBSCTRL, the folder checked, the servers asked through the HylaFAX
// client. Returns the exit status: 0, or 1 when a server could not be
// asked or the folder is unusable.
int run_outcomes(int argc, char **argv);
