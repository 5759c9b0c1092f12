// The multitasker on Win32: the operating system itself. Its pause sleeps
// until the next timer tick begins, so a program polling the tick count wakes
// about 18 times a second and costs almost no processor time.
#include "dos/multitasker.h"

#include <windows.h>

#include "dos/ticks.h"
#include "dos/windows/time_of_day.h"

namespace dos {

bool multitasker_present()
{
    return true;
}

void multitasker_pause()
{
    const uint64_t now = windows::micros_since_local_midnight();
    const uint64_t next = tick_start_micros(ticks_at_time_of_day(now) + 1);
    // Sleep counts whole milliseconds: round up, so that the next reading is
    // already in the new tick; never more than a tick, whatever the clock
    // does. Ctrl-Break does not cut a Sleep short (the console handler runs
    // on a thread of its own), so the caller sees its break flag at the
    // latest one tick later.
    uint64_t wait_ms = next > now ? (next - now + 999) / 1000 : 1;
    if (wait_ms > 55)
        wait_ms = 55;
    Sleep(static_cast<DWORD>(wait_ms));
}

} // namespace dos
