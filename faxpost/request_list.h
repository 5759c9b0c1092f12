// The pending-fax list FAXPEND.LST: found in the current directory, read
// into the request table, and deleted before any fax is attempted.
#pragma once

#include "faxpost/run_state.h"

// What became of the list. Every ending but kListRead and kNoList has printed
// its bell message, and none of them has consumed the list.
enum ListOutcome {
    kListRead,        // table filled, list deleted
    kNoList,          // no ordinary file FAXPEND.LST here: nothing touched
    kListOpenFailed,  // "\aERROR: Unable to open FAXPEND.LST"
    kListNoStream,    // "\aERROR: Unable to convert FAXPEND.LST to a stream"
    kListReadFailed,  // a read error: the list stays for a later run
    kListNotDeleted,  // read, but it cannot be deleted: nothing may be sent
};

enum { kLineSize = 80 }; // a line read stores at most 79 bytes and a NUL

// Pairs after the 99th are counted up to this many, then the reading stops:
// a list of any size, a sparse file of gigabytes included, is read in
// bounded time, and the message then says "at least".
enum { kLeftOutBound = 1000 };

// trim_line: cuts the text at its first TAB, then drops trailing bytes that
// are blanks or control bytes (0x01-0x20) or lie in 0x80-0xFF.
void trim_line(char *text);

// read_request_list: the whole of the list's handling. Fills user_number,
// request_count and the table (never beyond slot 99). Pairs after the 99th
// are counted in left_out, up to kLeftOutBound, and reported once the list is
// gone. For the
// endings with a message, status is the exit status the run ends with: the
// count of characters of that message, as for the program's other endings.
ListOutcome read_request_list(RunState &run, unsigned &left_out, int &status);

// peek_request_list: reads the list into the table as a run would, and
// leaves it where it is: nothing is printed, deleted or sent. kListRead
// here means only that it was read whole; read_only tells whether a run
// could not delete it.
ListOutcome peek_request_list(RunState &run, unsigned &left_out, bool &read_only);
