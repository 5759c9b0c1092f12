// The tick rule shared by every platform: a time of day to a BIOS tick count
// and back. Only arithmetic here; the clock itself is read in the platform body.
#include "dos/ticks.h"

namespace dos {

uint32_t ticks_at_time_of_day(uint64_t micros_since_midnight)
{
    if (micros_since_midnight >= kMicrosPerDay)
        micros_since_midnight = kMicrosPerDay - 1;
    // 86400e6 * 1193182 stays below 2^64, so the product is exact.
    uint64_t tick = micros_since_midnight * kTimerHz / (uint64_t{kTimerDivisor} * 1000000u);
    if (tick >= kTicksPerDay)
        tick = kTicksPerDay - 1;
    return static_cast<uint32_t>(tick);
}

uint64_t tick_start_micros(uint32_t tick)
{
    if (tick >= kTicksPerDay)
        return kMicrosPerDay;
    uint64_t scaled = uint64_t{tick} * kTimerDivisor * 1000000u;
    uint64_t micros = (scaled + kTimerHz - 1) / kTimerHz;
    return micros < kMicrosPerDay ? micros : kMicrosPerDay;
}

uint64_t pause_span_micros(uint64_t now, uint32_t last, uint32_t wake)
{
    const uint32_t current = ticks_at_time_of_day(now);
    uint32_t until = wake;
    if (current < last)
        until = current + 1;   // set back, or midnight: one tick, then look again
    else if (current >= wake)
        return 1;              // already there: the next reading sees it
    const uint64_t start = tick_start_micros(until);
    return start > now ? start - now + 1 : 1;
}

} // namespace dos
