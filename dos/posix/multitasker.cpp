// The multitasker on POSIX: the operating system itself. Its pause sleeps
// until the tick the caller waits for begins, so a program polling the tick
// count wakes only when it has something to decide and costs almost no
// processor time.
#include "dos/multitasker.h"

#include <time.h>

#include "dos/posix/time_of_day.h"
#include "dos/ticks.h"

namespace dos {

namespace {

// One relative sleep, through the C library's nanosleep so that a shifted
// or sped-up clock (libfaketime) scales it too. Only one: a signal
// (Ctrl-Break) ends it early, and the caller looks at its break flag before
// it pauses again; one that slips in between that look and the sleep is
// seen when the sleep ends, within the same delay. A clock set back or
// forward meanwhile does not move the sleep; the caller's next reading sees
// the change.
void sleep_micros(uint64_t micros)
{
    struct timespec request {};
    request.tv_sec = static_cast<time_t>(micros / 1000000u);
    request.tv_nsec = static_cast<long>(micros % 1000000u * 1000u);
    nanosleep(&request, nullptr);
}

} // namespace

bool multitasker_present()
{
    return true;
}

void multitasker_pause()
{
    const uint64_t now = posix::micros_since_local_midnight();
    const uint32_t current = ticks_at_time_of_day(now);
    sleep_micros(pause_span_micros(now, current, current + 1));
}

void multitasker_pause_until(uint32_t last, uint32_t wake)
{
    sleep_micros(pause_span_micros(posix::micros_since_local_midnight(), last, wake));
}

} // namespace dos
