// FAXPOST: sends the faxes a BBS caller queued in FAXPEND.LST through the
// fax package of the type given, tells the caller in the user message file,
// purges day-old files from INFILE, and exits with the number purged.
#include "dos/console.h"
#include "faxpost/callout.h"
#include "shared/console.h"

int main(int argc, char **argv)
{
    // The record is some 16 KB; it lives outside the stack, as the one data
    // segment of the DOS program held it.
    static RunState run;
    dos::console_start();
    int status = callout_run(run, argc, argv);
    con_flush();
    // Only the low 8 bits reach the caller, as under DOS: a purge count of
    // 300 is 44. POSIX cuts the status to them itself, Windows does not.
    return status & 0xFF;
}
