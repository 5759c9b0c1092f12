// The machine's local date and time, and the BIOS timer tick count.
// Read only through the C library's ordinary calls, so that a shifted or
// sped-up clock (libfaketime) is honoured.
#pragma once
#include <cstdint>

namespace dos {

// A local date and time, as the DOS clock keeps it.
struct DateTime {
    int year;     // four digits
    int month;    // 1..12
    int day;      // 1..31
    int hour;     // 0..23
    int minute;   // 0..59
    int second;   // 0..59
};

// get_local_time: the machine's local date and time, whole seconds.
void get_local_time(DateTime &out);

} // namespace dos
