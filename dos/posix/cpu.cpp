// The processor probe on POSIX. Every processor that runs today's systems is
// an 80386 or later, and user code may not toy with the flags word the way a
// real-mode program does, so the probe answers what such a processor gives
// back: bit 14 kept, and bit 1, which always reads as 1.
#include "dos/cpu.h"

namespace dos {

uint16_t cpu_probe_flags()
{
    return 0x4002;
}

} // namespace dos
