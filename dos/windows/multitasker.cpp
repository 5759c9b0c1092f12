// The multitasker on Win32: the operating system itself. Its pause sleeps
// until the tick the caller waits for begins, so a program polling the tick
// count wakes only when it has something to decide and costs almost no
// processor time.
#include "dos/multitasker.h"

#include <windows.h>

#include "dos/ticks.h"
#include "dos/windows/break_wake.h"
#include "dos/windows/time_of_day.h"

namespace dos {

namespace {

// Waits whole milliseconds, rounded up so that the next reading is already
// in the tick waited for. Ctrl-Break's console handler runs on a thread of
// its own and cannot interrupt a Sleep, so the wait is on the event that the
// break hook sets: a Ctrl-Break ends the pause at once, as a signal does on
// POSIX.
void sleep_micros(uint64_t micros)
{
    const uint64_t ms = (micros + 999) / 1000;
    const DWORD wait_ms = static_cast<DWORD>(ms < 0xFFFFFFF0u ? ms : 0xFFFFFFF0u);
    HANDLE wake = windows::break_wake_event();
    if (wake != nullptr)
        WaitForSingleObject(wake, wait_ms);
    else
        Sleep(wait_ms);
}

} // namespace

bool multitasker_present()
{
    return true;
}

void multitasker_pause()
{
    const uint64_t now = windows::micros_since_local_midnight();
    const uint32_t current = ticks_at_time_of_day(now);
    sleep_micros(pause_span_micros(now, current, current + 1));
}

void multitasker_pause_until(uint32_t last, uint32_t wake)
{
    sleep_micros(pause_span_micros(windows::micros_since_local_midnight(), last, wake));
}

} // namespace dos
