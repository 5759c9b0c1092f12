// The set-up check, "faxpost --check [directory] [options]": the command
// line read as a run would read it, and one line on standard output for
// each thing a sysop needs to know before a run consumes a caller's list:
// the fax program directory and the programs the type needs, SBBSCTRL and
// the message folder, FAXPEND.LST and the requests a run would refuse, what
// the purge would delete, the run record, the exit status setting, the
// adapters' settings and their fax server when the adapters are in use, and
// arguments that look like a mistake. A line of something that would lose
// a fax or a notice, or not do as asked, begins with what it would cost.
// It changes nothing: the list stays, nothing is started, written or
// deleted.
#pragma once

#include "faxpost/run_state.h"

// setup_check: the check for argv[2..] (argv[1] is "--check"). Returns 1
// when it found anything of that kind, 0 when it found nothing.
int setup_check(RunState &run, int argc, char **argv);
