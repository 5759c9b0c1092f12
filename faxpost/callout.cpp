// The callout run: settings, banner, the pending-fax list, one sender call
// per request, and the purge of INFILE whose count is the exit status.
#include "faxpost/callout.h"

#include <cstring>

#include "dos/environment.h"
#include "faxpost/caller_fields.h"
#include "faxpost/command_line.h"
#include "faxpost/notice.h"
#include "faxpost/outcomes.h"
#include "faxpost/purge.h"
#include "faxpost/request_list.h"
#include "faxpost/run_record.h"
#include "faxpost/senders.h"
#include "faxpost/setup_check.h"
#include "shared/console.h"
#include "shared/version.h"

static const char kDirTooLong[] = "\aERROR: FAX program path too long";
const char kFaxpostVersionLine[] = "faxpost (Velmar BBS tools) " VELMAR_VERSION "\n";

static void show_banner()
{
    con_clear();
    con_puts(kTitle);
    con_puts("\r\n");
}

// refuse_request: the request's fields would add words or options to a
// package program's command line, so no program sees them. It ends as a
// request whose program could not be started: types 0 and 1 get the FAILED
// notice; types 2 to 7 have had their attempted notice and get nothing more.
static bool refuse_request(RunState &run)
{
    if (run.fax_type < 0 || run.fax_type > 7)
        return false; // no package is started for these types anyway
    const CallerFieldVerdict verdict =
        check_caller_fields(run.doc_paths[run.request_index], run.fax_numbers[run.request_index]);
    if (verdict == kFieldsOk)
        return false;
    con_printf("\aERROR: Request %d not sent: %s\r\n", run.request_index + 1,
               caller_field_reason(verdict));
    record_line("request %d refused: %s; nothing started", run.request_index + 1,
                caller_field_reason(verdict));
    if (run.fax_type <= 1)
        post_notice(run.user_number, kFailedNotice);
    return true;
}

// Statuses of FAXPOST_STATUS=outcome, for units, cron and loops that must
// see a failed run; batch files keep the purge count by leaving it unset.
enum {
    kOutcomeListNotConsumed = 2,   // the list stays (or the run stopped before it)
    kOutcomeNoticeNotWritten = 3,  // a caller was not told
    kOutcomeProgramNotStarted = 4, // a package program could not be started
};

static bool outcome_status_wanted()
{
    const char *mode = dos::get_env("FAXPOST_STATUS");
    return mode != nullptr && std::strcmp(mode, "outcome") == 0;
}

// end_run: the exit status of a run that ends here with the status the
// program has always given. With FAXPOST_STATUS=outcome it is 0 for a run
// that did all it was asked, else the status of what went wrong, and the
// record's last line says which.
static int end_run(int status, bool list_consumed)
{
    if (!outcome_status_wanted())
        return status;
    int outcome = 0;
    const char *why = "every request handed on and every notice written";
    if (!list_consumed) {
        outcome = kOutcomeListNotConsumed;
        why = "the list was not consumed";
    } else if (g_notices_not_written > 0) {
        outcome = kOutcomeNoticeNotWritten;
        why = "a notice could not be written";
    } else if (g_programs_not_started > 0) {
        outcome = kOutcomeProgramNotStarted;
        why = "a package program could not be started";
    }
    record_line("outcome: status %d: %s (FAXPOST_STATUS=outcome; the run's own status %d)", outcome, why,
                status & 0xFF);
    return outcome;
}

void dispatch_request(RunState &run)
{
    record_line("request %d: user %u, document %s, number %s", run.request_index + 1,
                static_cast<unsigned>(static_cast<uint16_t>(run.user_number)),
                record_quote(run.doc_paths[run.request_index]).c_str(),
                record_quote(run.fax_numbers[run.request_index]).c_str());

    // Types 2 and up tell the caller that the fax was tried; the ZFAX senders
    // write the outcome themselves instead.
    if (run.fax_type >= 2)
        post_notice(run.user_number, kAttemptedNotice);

    if (refuse_request(run))
        return;

    switch (run.fax_type) {
    case 0:
    case 1: send_zfax(run); break;
    case 2: send_bitfax(run); break;
    case 3: send_quicklink(run); break;
    case 4: send_cpcfax(run); break;
    case 5: send_faxtalk(run); break;
    case 6: send_multiexpress(run); break;
    case 7: send_bgfax(run); break;
    default: break; // no package of that type: the notice is all there is
    }
}

int callout_run(RunState &run, int argc, char **argv)
{
    run_state_init(run);

    if (is_usage_request(argc, argv))
        return show_usage();
    // Today's spellings, first argument only like "/?": the usage screen
    // asked for (so status 0), the version, and the set-up check, none of
    // which reads the list or starts anything.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        show_help();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        con_puts(kFaxpostVersionLine);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0)
        return setup_check(run, argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--outcomes") == 0)
        return run_outcomes(argc, argv);

    g_notices_not_written = 0;
    g_programs_not_started = 0;
    record_begin(argc, argv);
    set_data_dir(dos::get_env("SBBSCTRL"));
    if (!scan_arguments(run, argc, argv)) {
        // On DOS the command line could never hold such a directory; here a
        // shortened one could start another program, so the run stops before
        // the list is touched.
        con_puts(kDirTooLong);
        record_line("end: the fax program directory is too long; nothing touched; status %d",
                    static_cast<int>(std::strlen(kDirTooLong)));
        return end_run(static_cast<int>(std::strlen(kDirTooLong)), false);
    }
    record_line("settings: type %d, attempt limit %d, fax program directory %s, data directory %s",
                run.fax_type, run.attempt_limit, record_quote(run.fax_dir).c_str(),
                record_quote(g_data_dir).c_str());

    show_banner();

    unsigned left_out = 0;
    int status = 0;
    switch (read_request_list(run, left_out, status)) {
    case kListRead:
        record_line("FAXPEND.LST read and deleted: user %u, requests %d, left out %u",
                    static_cast<unsigned>(static_cast<uint16_t>(run.user_number)),
                    run.request_count, left_out);
        break;
    case kNoList:
        record_line("end: no FAXPEND.LST; status 0");
        return end_run(0, true);
    default:
        record_line("end: FAXPEND.LST not consumed (see the screen); status %d", status);
        return end_run(status, false);
    }

    // The package programs learn whose faxes these are and where to leave
    // what they hand to a fax server unfinished, for the outcome notices.
    pass_outcome_settings(run.user_number);

    for (run.request_index = 0; run.request_index < run.request_count; ++run.request_index)
        dispatch_request(run);

    const uint16_t purged = purge_stale_files("INFILE", "*.*");
    record_line("purge of INFILE: deleted %u", static_cast<unsigned>(purged));
    record_line("end: status %d", purged & 0xFF);
    return end_run(purged, true);
}
