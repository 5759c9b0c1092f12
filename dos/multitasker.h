// The multitasker (DESQview): its installation check and its pause. On
// today's systems the operating system is the multitasker.
#pragma once
#include <cstdint>

namespace dos {

// multitasker_present: whether a multitasker takes our time slices.
bool multitasker_present();

// multitasker_pause: gives up the processor for the rest of the time slice,
// that is until the next timer tick begins (or earlier, when a Ctrl-Break or
// another signal arrives).
void multitasker_pause();

// multitasker_pause_until: gives up the processor until tick WAKE begins
// (kTicksPerDay or more: until midnight), or until a Ctrl-Break or another
// signal arrives, whichever comes first. LAST is the tick count the caller
// read just before; a clock that reads outside LAST..WAKE by now (set back,
// or already past WAKE) gets the plain pause instead, so that a clock change
// never stretches a pause beyond the span the caller asked for.
void multitasker_pause_until(uint32_t last, uint32_t wake);

} // namespace dos
