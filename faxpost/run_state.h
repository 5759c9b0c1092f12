// The callout run's single record of one run: the settings of the command
// line, the request table read from the pending-fax list, and the work texts
// lent to the senders for one call at a time.
#pragma once
#include <cstdint>

enum {
    kMaxRequests = 99,   // slots of the request table
    kFieldSize   = 81,   // one field: 79 bytes of a line, a NUL, and a last 0
    kPathSize    = 256,  // directory, program path and argument texts
};

struct RunState {
    char fax_dir[kPathSize];      // fax program directory, ends in '\' once scanned
    int16_t fax_type;             // package type 0..7 (others have no sender)
    int16_t attempt_limit;        // launches allowed per request, types 0 and 1
    int16_t user_number;          // caller's user number (message file)
    int16_t request_count;        // requests in the table
    char doc_paths[kMaxRequests][kFieldSize];   // document path of each request
    char fax_numbers[kMaxRequests][kFieldSize]; // fax number of each request
    int16_t request_index;        // the request the loop hands to its sender
    char program_path[kPathSize]; // notice text, program path or file to delete
    char arguments[kPathSize];    // argument string for a package program
    char drive[3];                // parts of a split document path
    char dir[66];
    char name[9];
    char ext[5];
    int16_t launch_result;        // result word of the latest launch
    int16_t attempt_counter;      // launches made for the current request
};

// run_state_init: every item at its initial value (type 0, attempt limit 10,
// everything else zero).
void run_state_init(RunState &run);

// The data directory ("%s\\..\\DATA\\" of SBBSCTRL) is one text per process:
// the notice writer reads it without being handed it.
extern char g_data_dir[kPathSize];
// Set when SBBSCTRL was too long for g_data_dir: the text is never cut, so
// every notice then fails to open its file, as for any path that does not fit.
extern bool g_data_dir_too_long;

// What went wrong in this run, for FAXPOST_STATUS=outcome: notices that
// could not be written whole, and package programs that could not be
// started.
extern unsigned g_notices_not_written;
extern unsigned g_programs_not_started;
