// The stale-file purge of INFILE at the end of a completed run.
#include "faxpost/purge.h"

#include <cstdio>
#include <cstring>

#include "dos/clock.h"
#include "dos/files.h"
#include "shared/timestamp.h"

bool is_stale(uint16_t dos_date, int64_t now)
{
    // DOS date word: bits 15-9 year - 1980, 8-5 month, 4-0 day. Only the date
    // counts; the file's time of day plays no part.
    dos::DateTime day = {};
    day.year = 1980 + (dos_date >> 9);
    day.month = (dos_date >> 5) & 0x0F;
    day.day = dos_date & 0x1F;
    // Full width on both sides: every date word, to 2107, compares as the
    // day it is, before January 2038 and after it. Greater, not equal:
    // yesterday's files go from 00:00:01 on.
    return now - kAgeLimit > timestamp_from_local_wide(day);
}

namespace {

// The search's date filter: a file counts as stale by its date word and the
// time read afresh for it, as the age test has it.
bool stale_now(uint16_t dos_date, void *)
{
    return is_stale(dos_date, timestamp_now_wide());
}

} // namespace

uint16_t purge_stale_files(const char *dir, const char *pattern)
{
    uint16_t count = 0;
    char search[512];
    int n = std::snprintf(search, sizeof search, "%s\\%s", dir, pattern);
    if (n < 0 || n >= static_cast<int>(sizeof search))
        return 0;
    dos::FindRecord rec;
    // Mask 0: hidden and system files, subdirectories and the volume label
    // are never yielded, so they are never touched. The search yields the
    // stale files only: a fresh one would be passed over here anyway, and
    // this way it costs no attribute read.
    for (bool more = dos::find_first_dated(search, 0, stale_now, nullptr, rec); more;
         more = dos::find_next(rec)) {
        // Exactly the entry found, in the directory searched; a read-only
        // file is refused by the delete and stays uncounted.
        if (dos::remove_found(rec))
            ++count;
    }
    return count;
}
