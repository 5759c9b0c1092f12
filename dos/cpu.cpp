// The flags-word rule that tells the processor classes apart; the probe
// itself is the platform's.
#include "dos/cpu.h"

namespace dos {

CpuClass cpu_class_from_flags(uint16_t flags_read_back)
{
    if (flags_read_back & 0x8000)
        return CpuClass::i8086;
    if ((flags_read_back & 0xC000) == 0)
        return CpuClass::i80286;
    return CpuClass::i80386;
}

CpuClass cpu_class()
{
    return cpu_class_from_flags(cpu_probe_flags());
}

} // namespace dos
