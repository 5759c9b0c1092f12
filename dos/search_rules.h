// What a DOS directory search yields and the date it reports, the same on
// every platform: the attribute mask rule and the date and time words.
#pragma once
#include <cstdint>

#include "dos/clock.h"

namespace dos {

// mask_admits: whether a search with this attribute mask yields an entry with
// these attributes. Hidden, system and directory entries come only when the
// mask asks for them; read-only and archive entries always come.
bool mask_admits(uint8_t attrib, unsigned mask);

// pack_date_time: the DOS date and time words of a local date and time. A
// directory entry holds the years 1980 to 2107 only: earlier times become
// 1980-01-01 00:00:00, later ones 2107-12-31 23:59:58.
void pack_date_time(const DateTime &local, uint16_t &date, uint16_t &time_word);

} // namespace dos
