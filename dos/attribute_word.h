// Decoding the DOS attributes that Samba, Wine and DOS emulators keep in the
// extended attribute user.DOSATTRIB. Portable rule: the bytes in, the DOS
// attribute word out; reading the attribute from a file is the platform's job.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dos {

// decode_attribute_word: the DOS attribute word held in a user.DOSATTRIB
// value of size bytes. Two forms are known:
// - text: "0x" and hex digits, ended by the end of the value or the first
//   byte that is not a hex digit (a NUL, a line end, binary data), after
//   which anything may follow (Samba up to 4.10, Wine, DOS emulators);
// - binary: a first byte NUL, a 16-bit little-endian version at offset 2,
//   and for versions 4 and 5 the 32-bit little-endian word at offset 12
//   (Samba 4.11 and later).
// Returns false, and leaves attrib alone, for anything else.
bool decode_attribute_word(const unsigned char *value, size_t size, uint32_t &attrib);

} // namespace dos
