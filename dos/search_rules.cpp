// The portable rules of the directory search.
#include "dos/search_rules.h"

#include "dos/files.h"

namespace dos {

bool mask_admits(uint8_t attrib, unsigned mask)
{
    return (attrib & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

void pack_date_time(const DateTime &local, uint16_t &date, uint16_t &time_word)
{
    if (local.year < 1980) {
        date = (1 << 5) | 1;
        time_word = 0;
        return;
    }
    if (local.year > 2107) {
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        time_word = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<uint16_t>(((local.year - 1980) << 9) | (local.month << 5) | local.day);
    // Two-second steps: a leap second's :60 still fits in the five bits.
    time_word = static_cast<uint16_t>((local.hour << 11) | (local.minute << 5) | (local.second / 2));
}

} // namespace dos
