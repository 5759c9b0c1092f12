// The system clock's local time of day on Win32: one reading of the system
// time, split into whole seconds for the C run-time's local time and the
// fraction that the tick count needs.
#include "dos/windows/time_of_day.h"

#include <windows.h>

#include <ctime>

#include "dos/search_rules.h"

namespace dos {
namespace windows {

uint64_t micros_since_local_midnight()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 100-ns units since 1601-01-01; 11644473600 s lie before 1970-01-01.
    const uint64_t units = u.QuadPart;
    __time64_t seconds = static_cast<__time64_t>(units / 10000000u) - 11644473600LL;
    const uint64_t micros = (units % 10000000u) / 10u;
    struct tm local;
    if (_localtime64_s(&local, &seconds) != 0)
        return 0;
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    const uint64_t of_day = uint64_t(local.tm_hour) * 3600u + uint64_t(local.tm_min) * 60u +
                            uint64_t(second);
    return of_day * 1000000u + micros;
}

void dos_date_time_of(int64_t seconds, uint16_t &date, uint16_t &time_word)
{
    DateTime local{1980, 1, 1, 0, 0, 0};
    __time64_t t = seconds;
    struct tm tm_local;
    if (seconds >= 0) {
        if (_localtime64_s(&tm_local, &t) == 0)
            local = DateTime{tm_local.tm_year + 1900, tm_local.tm_mon + 1, tm_local.tm_mday,
                             tm_local.tm_hour, tm_local.tm_min, tm_local.tm_sec};
        else
            local = DateTime{2107, 12, 31, 23, 59, 58};
    }
    pack_date_time(local, date, time_word);
}

} // namespace windows
} // namespace dos
