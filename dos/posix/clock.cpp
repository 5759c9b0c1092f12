// The machine's local date and time on POSIX. Only time() and localtime_r(),
// called through the dynamically linked C library, so that a shifted or
// sped-up clock put in front of it (libfaketime) is what the programs see.
#include "dos/clock.h"

#include <ctime>

namespace dos {

void get_local_time(DateTime &out) {
    ::tzset();   // TZ is read again at every reading, as the DOS library did
    time_t now = ::time(nullptr);
    struct tm tm;
    if (!::localtime_r(&now, &tm)) {
        out = DateTime{1980, 1, 1, 0, 0, 0};
        return;
    }
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    // A leap second shows as :60; the DOS clock has no such second.
    out.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
}

} // namespace dos
