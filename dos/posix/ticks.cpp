// The BIOS tick count on POSIX: the system clock's local time of day in ticks.
#include "dos/ticks.h"

#include "dos/posix/time_of_day.h"

namespace dos {

uint32_t read_ticks()
{
    return ticks_at_time_of_day(posix::micros_since_local_midnight());
}

} // namespace dos
