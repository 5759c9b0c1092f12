// The machine's local date and time on Win32, through the C run-time, which
// follows TZ when it is set and the system's time zone otherwise.
#include "dos/clock.h"

#include <ctime>

namespace dos {

void get_local_time(DateTime &out)
{
    __time64_t now = _time64(nullptr);
    struct tm t;
    if (_localtime64_s(&t, &now) != 0) {
        out = DateTime{1980, 1, 1, 0, 0, 0};
        return;
    }
    out.year = t.tm_year + 1900;
    out.month = t.tm_mon + 1;
    out.day = t.tm_mday;
    out.hour = t.tm_hour;
    out.minute = t.tm_min;
    out.second = t.tm_sec;
}

} // namespace dos
