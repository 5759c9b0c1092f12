// The callout run's record and the process-wide data directory.
#include "faxpost/run_state.h"

#include <cstring>

char g_data_dir[kPathSize];
bool g_data_dir_too_long = false;
unsigned g_notices_not_written = 0;
unsigned g_programs_not_started = 0;

void run_state_init(RunState &run)
{
    std::memset(&run, 0, sizeof run);
    run.fax_type = 0;
    run.attempt_limit = 10;
}
