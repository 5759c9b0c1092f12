// The retrying senders of fax program types 0 (ZFAX v2.xx) and 1 (ZFAX
// v3.xx): zfax is started up to the attempt limit, its exit code tells sent,
// failed or try again, and the caller gets exactly one notice per request.
#include "faxpost/senders.h"

#include <cstdio>

#include "dos/process.h"
#include "faxpost/notice.h"
#include "faxpost/packages.h"
#include "faxpost/run_record.h"

namespace {

// Exit codes from here up ask for another attempt; so does any child that
// was broken off, whose result word is 256 or more.
const int16_t kFirstRetryResult = 34;

} // namespace

void send_zfax(RunState &run)
{
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    run.attempt_counter = 0;

    // Built once per request; every attempt starts the same command line.
    // A program path that does not fit its buffer is never cut down into the
    // name of some other program: such a request simply cannot be started.
    // Type 1 is ZFAX v3.xx; the v2.xx command line serves every other type.
    const PackageStep &step = kPackages[run.fax_type == 1 ? 1 : 0].steps[0];
    int n = std::snprintf(run.program_path, sizeof run.program_path, "%s%s",
                          run.fax_dir, step.program);
    bool startable = n >= 0 && n < static_cast<int>(sizeof run.program_path);
    if (!startable)
        run.program_path[0] = '\0';
    // The format is the table's, with the document and the number.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    n = std::snprintf(run.arguments, sizeof run.arguments, step.arguments, doc, number);
#pragma GCC diagnostic pop
    if (n < 0 || n >= static_cast<int>(sizeof run.arguments)) {
        run.arguments[0] = '\0';
        startable = false;
    }

    while (run.attempt_counter < run.attempt_limit) {
        run.launch_result = startable
            ? static_cast<int16_t>(dos::launch(run.program_path, step.program, run.arguments))
            : static_cast<int16_t>(-1);
        record_launch(run.program_path, run.arguments, run.launch_result);
        if (run.launch_result < 0)
            ++g_programs_not_started;
        if (run.launch_result >= kFirstRetryResult) {
            ++run.attempt_counter;
            continue;
        }
        post_notice(run.user_number,
                    run.launch_result == 0 ? kSentNotice : kFailedNotice);
        return;
    }
    // Every attempt asked for another, or there was none to make.
    post_notice(run.user_number, kFailedNotice);
}
