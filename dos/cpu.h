// The processor class, told apart by which bits of the flags word keep the
// value written into them.
#pragma once
#include <cstdint>

namespace dos {

enum class CpuClass {
    i8086,   // 8086, 8088, 80186: bits 12 to 15 of the flags always read as 1
    i80286,  // in real mode bits 12 to 15 always read as 0
    i80386,  // 80386 or later: bit 14 (nested task) keeps what was written
};

// cpu_class_from_flags: the class for the flags word read back after 4000h
// was loaded into the flags.
CpuClass cpu_class_from_flags(uint16_t flags_read_back);

// cpu_probe_flags: load 4000h into the flags, read them back, put the
// previous flags back; returns the word read back.
uint16_t cpu_probe_flags();

// cpu_class: the class of the processor we run on.
CpuClass cpu_class();

} // namespace dos
