// The local time of day of the system clock, for the tick count and the
// multitasker's pause. Internal to dos/posix.
#pragma once
#include <cstdint>

namespace dos {
namespace posix {

// micros_since_local_midnight: the system clock's local time of day in
// microseconds (0 to 86399999999), from one clock reading.
uint64_t micros_since_local_midnight();

} // namespace posix
} // namespace dos
