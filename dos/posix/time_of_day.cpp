// The system clock's local time of day. clock_gettime and localtime_r are the
// C library's ordinary calls, so a shifted or sped-up clock (libfaketime)
// moves the tick count too.
#include "dos/posix/time_of_day.h"

#include <time.h>

namespace dos {
namespace posix {

uint64_t micros_since_local_midnight()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr)
        return 0;
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;   // a leap second
    uint64_t of_day = uint64_t(local.tm_hour) * 3600u + uint64_t(local.tm_min) * 60u +
                      uint64_t(second);
    return of_day * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

} // namespace posix
} // namespace dos
