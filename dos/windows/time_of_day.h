// The system clock's local time of day, for the tick count, the tick hook and
// the multitasker's pause. Internal to dos/windows.
#pragma once
#include <cstdint>

namespace dos {
namespace windows {

// micros_since_local_midnight: the system clock's local time of day in
// microseconds (0 to 86399999999), from one clock reading, in local time as
// the C run-time sees it (TZ when set, else the system's time zone).
uint64_t micros_since_local_midnight();

// dos_date_time_of: the DOS date and time words of a moment given in seconds
// since 1970-01-01 UTC, in local time as the C run-time sees it. A moment
// before 1970 counts as 1980-01-01; one after 1970 that the run-time cannot
// convert (past the year 3000) as 2107-12-31, so a file from the far
// future is never taken for an old one.
void dos_date_time_of(int64_t seconds, uint16_t &date, uint16_t &time_word);

} // namespace windows
} // namespace dos
