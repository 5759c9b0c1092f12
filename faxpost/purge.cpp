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

uint16_t purge_stale_files(const char *dir, const char *pattern)
{
    uint16_t count = 0;
    char search[512];
    int n = std::snprintf(search, sizeof search, "%s\\%s", dir, pattern);
    if (n < 0 || n >= static_cast<int>(sizeof search))
        return 0;
    char path[512 + sizeof(dos::FindRecord::name)];
    dos::FindRecord rec;
    // Mask 0: hidden and system files, subdirectories and the volume label
    // are never yielded, so they are never touched.
    for (bool more = dos::find_first(search, 0, rec); more;
         more = dos::find_next(rec)) {
        if (!is_stale(rec.date, timestamp_now_wide()))
            continue;
        std::snprintf(path, sizeof path, "%s\\%s", dir, rec.name);
        // A read-only file is refused by the delete and stays uncounted.
        if (dos::remove_file(path))
            ++count;
    }
    return count;
}
