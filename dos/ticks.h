// The BIOS timer tick count (segment 0040h offset 006Ch): timer ticks since
// local midnight, read from the system clock. The conversions between a time
// of day and a tick are the same on every platform and live in ticks.cpp; the
// reading itself is the platform's.
#pragma once
#include <cstdint>

namespace dos {

// The 8253 timer runs at 1193182 Hz and the BIOS counts one tick for every
// 65536 of its cycles; the count goes back to 0 after 1800B0h ticks, which is
// the BIOS's own idea of a day.
constexpr uint32_t kTimerHz = 1193182;
constexpr uint32_t kTimerDivisor = 65536;
constexpr uint32_t kTicksPerDay = 1573040;
constexpr uint64_t kMicrosPerDay = 86400ull * 1000000ull;

// ticks_at_time_of_day: the tick count at a local time of day given in
// microseconds since midnight. A day holds about 2.5 ticks more than the BIOS
// counts; the last ones before midnight read as the last count, 1573039.
uint32_t ticks_at_time_of_day(uint64_t micros_since_midnight);

// tick_start_micros: the time of day, in microseconds since midnight (rounded
// up), at which tick number TICK begins; a TICK of kTicksPerDay or more
// begins at midnight, the end of the day.
uint64_t tick_start_micros(uint32_t tick);

// pause_span_micros: how long a pause that begins at local time of day NOW
// (microseconds since midnight) sleeps to reach the start of tick WAKE, when
// the caller's last reading was tick LAST: one microsecond past that start,
// so that the next reading is already in it (WAKE of kTicksPerDay or more:
// midnight). A clock that reads before LAST by now (set back, or past
// midnight) gets only the rest of its current tick, one already at WAKE or
// beyond a microsecond: the caller reads again and decides for itself.
uint64_t pause_span_micros(uint64_t now, uint32_t last, uint32_t wake);

// read_ticks: the current tick count, 0 to 1573039, in one reading.
uint32_t read_ticks();

} // namespace dos
