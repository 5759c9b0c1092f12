// The callout run: settings, banner, the pending-fax list, one sender call
// per request, and the purge of INFILE whose count is the exit status.
#include "faxpost/callout.h"

#include <cstring>

#include "dos/environment.h"
#include "faxpost/command_line.h"
#include "faxpost/notice.h"
#include "faxpost/purge.h"
#include "faxpost/request_list.h"
#include "faxpost/senders.h"
#include "shared/console.h"

static const char kDirTooLong[] = "\aERROR: FAX program path too long";

static void show_banner()
{
    con_clear();
    con_puts(kTitle);
    con_puts("\r\n");
}

void dispatch_request(RunState &run)
{
    // Types 2 and up tell the caller that the fax was tried; the ZFAX senders
    // write the outcome themselves instead.
    if (run.fax_type >= 2)
        post_notice(run.user_number, kAttemptedNotice);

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
    set_data_dir(dos::get_env("SBBSCTRL"));
    if (!scan_arguments(run, argc, argv)) {
        // On DOS the command line could never hold such a directory; here a
        // shortened one could start another program, so the run stops before
        // the list is touched.
        con_puts(kDirTooLong);
        return static_cast<int>(std::strlen(kDirTooLong));
    }

    show_banner();

    unsigned left_out = 0;
    int status = 0;
    switch (read_request_list(run, left_out, status)) {
    case kListRead: break;
    case kNoList: return 0;
    default: return status;
    }

    for (run.request_index = 0; run.request_index < run.request_count; ++run.request_index)
        dispatch_request(run);

    return purge_stale_files("INFILE", "*.*");
}
