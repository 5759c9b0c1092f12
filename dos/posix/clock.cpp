// The machine's local date and time on POSIX. Only time() and localtime_r(),
// called through the dynamically linked C library, so that a shifted or
// sped-up clock put in front of it (libfaketime) is what the programs see.
#include "dos/clock.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace dos {

namespace {

// localtime_r reads TZ only once per process. A TZ changed since the last
// reading is taken up here; an unchanged one costs no tzset, which would
// look at /etc/localtime again at every call (the purge reads the clock once
// per file).
void take_up_tz_change() {
    static bool known = false;
    static bool was_set = false;
    static char last[256];
    const char *tz = std::getenv("TZ");
    bool same = known && (tz != nullptr) == was_set &&
                (!tz || (std::strlen(tz) < sizeof last && std::strcmp(tz, last) == 0));
    if (same) return;
    ::tzset();
    known = tz == nullptr || std::strlen(tz) < sizeof last;   // a longer one: always again
    was_set = tz != nullptr;
    if (tz && known) std::strcpy(last, tz);
}

} // namespace

void get_local_time(DateTime &out) {
    take_up_tz_change();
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
