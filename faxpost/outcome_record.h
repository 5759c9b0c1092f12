// The pending-outcome record: what the sending program leaves behind for a
// fax it handed to a fax server without waiting for it (types 2 to 7), so
// that "faxpost --outcomes" can later tell the caller SENT or FAILED.
//
// One small text file per request, lines "KEY VALUE" ended by a line feed:
//
//   velmar-fax-outcome 1
//   user 42                   the caller's user number (FAXPOST_USER)
//   number 555-0100           the fax number, dial characters only
//   job 17                    the server's job id ("-" when never queued)
//   server 127.0.0.1:4559     [user@]host[:port] ("-": the local server)
//   submitted 1797156607      seconds since 1970 (UTC) when it was handed on
//   failed the fax server could not be reached
//                             only for a submission that failed: the reason
//
// The outcome notices built from them, and the plain-words reasons.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    kRecordSize = 1024,        // the largest record file read
    kReasonSize = 41,          // at most 40 printable characters and a NUL
    kJobIdSize = 16,
    kServerSize = 128,
    kNumberSize = 80,
};

struct OutcomeRecord {
    uint16_t user;              // the caller's user number
    char number[kNumberSize];   // the fax number
    char job[kJobIdSize];       // the server's job id, "-" when never queued
    char server[kServerSize];   // "-" for the local server
    int64_t submitted;          // when it was handed on
    bool failed;                // the submission failed: reason says why
    char reason[kReasonSize];
};

// The outcome notices: the fax number, then the notice timestamp (SENT) or
// the reason (FAILED).
extern const char kOutcomeSentNotice[];
extern const char kOutcomeFailedNotice[];

// parse_outcome_record: a record file's text; false when it is not a whole,
// well-formed record (a number with other than dial characters, a job id
// that is not a number, a server that is not a host name, a missing field).
bool parse_outcome_record(const char *text, OutcomeRecord &out);

// format_outcome_record: the record's text; false when it does not fit.
bool format_outcome_record(const OutcomeRecord &record, char *out, size_t size);

// The fate of a job as the server reports it.
enum JobFate {
    kFateUnderWay,   // queued, waiting, being sent, to be retried
    kFateDone,       // sent
    kFateFailed,     // failed, removed, killed or rejected: the status says
};

// outcome_reason: the reason shown in a FAILED notice for the server's
// status text of a failed job: known causes in plain words, any other text
// reduced to letters, digits, blanks and plain marks and cut at a word,
// never copied raw; nothing usable gives a general reason. At most 40
// characters.
void outcome_reason(const char *server_status, char out[kReasonSize]);

// clean_reason: a reason as the notice may show it: printable ASCII but
// '%', runs of blanks as one, at most 40 characters cut at a word.
void clean_reason(const char *text, char out[kReasonSize]);

// compose_outcome_notice: the notice for a record whose fate is known: SENT
// with the notice timestamp of WHEN (a local time stamp), or FAILED with
// REASON. OUT holds at least 256 bytes.
void compose_outcome_notice(const OutcomeRecord &record, bool sent, int64_t when,
                            const char *reason, char *out, size_t size);

// dial_string: only digits and the dialling marks + * # , . ( ) -, 1 to 79
// characters.
bool dial_string(const char *text);

// server_name: a [user@]host[:port] as the record may name it: letters,
// digits, '.', '-', ':', '[', ']', '_', '@', not starting with '-'.
bool server_name(const char *text);
