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

} // namespace windows
} // namespace dos
