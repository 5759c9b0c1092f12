// The callout run: the order of a whole FAXPOST run, from the command line
// to the exit status.
#pragma once

#include "faxpost/run_state.h"

// The line "faxpost --version" shows: the program, the package and the version.
extern const char kFaxpostVersionLine[];

// callout_run: one run over the given arguments with the given record, which
// it initialises. Returns the exit status: the purge count of a completed
// run (the caller sees its low 8 bits), 0 when there is no list, else the
// status of the ending that stopped the run. "--help", "--version" and
// "--check" as the first argument show the usage screen (status 0), the
// version line (status 0) or the set-up check (its own status) instead.
int callout_run(RunState &run, int argc, char **argv);

// dispatch_request: the attempted notice where the type calls for one, then
// the sender for the run's fax program type, for the request at
// run.request_index. Types 8 and up get the notice and no sender; negative
// types get nothing.
void dispatch_request(RunState &run);
