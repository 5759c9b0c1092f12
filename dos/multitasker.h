// The multitasker (DESQview): its installation check and its pause. On
// today's systems the operating system is the multitasker.
#pragma once

namespace dos {

// multitasker_present: whether a multitasker takes our time slices.
bool multitasker_present();

// multitasker_pause: gives up the processor for the rest of the time slice,
// that is until the next timer tick begins (or earlier, when a Ctrl-Break or
// another signal arrives).
void multitasker_pause();

} // namespace dos
