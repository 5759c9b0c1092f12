// The multitasker on POSIX: the operating system itself. Its pause sleeps
// until the next timer tick begins, so a program polling the tick count
// wakes about 18 times a second and costs almost no processor time.
#include "dos/multitasker.h"

#include <time.h>

#include "dos/posix/time_of_day.h"
#include "dos/ticks.h"

namespace dos {

bool multitasker_present()
{
    return true;
}

void multitasker_pause()
{
    uint64_t now = posix::micros_since_local_midnight();
    uint64_t next = tick_start_micros(ticks_at_time_of_day(now) + 1);
    // One microsecond past the boundary, so that the next reading is already
    // in the new tick; never more than a tick, whatever the clock does.
    uint64_t wait = next > now ? next - now + 1 : 1;
    if (wait > 55000)
        wait = 55000;
    struct timespec request {};
    request.tv_sec = 0;
    request.tv_nsec = static_cast<long>(wait * 1000u);
    // One sleep only: a signal (Ctrl-Break) ends it early, and the caller
    // looks at its break flag before it pauses again.
    nanosleep(&request, nullptr);
}

} // namespace dos
