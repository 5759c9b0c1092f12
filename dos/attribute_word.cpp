// The two forms of user.DOSATTRIB. Anything that is neither is taken as no
// attribute at all, rather than guessed at: a wrong hidden or read-only bit
// would hide a file from the purge or keep it for ever.
#include "dos/attribute_word.h"

namespace dos {

namespace {

int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool decode_text(const unsigned char *value, size_t size, uint32_t &attrib) {
    if (size < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
    uint64_t word = 0;
    size_t i = 2;
    // The digits end at the first byte that is not one: a NUL, a line end,
    // or whatever a writer left behind them.
    for (; i < size; ++i) {
        int d = hex_digit(value[i]);
        if (d < 0) break;
        word = word * 16 + static_cast<unsigned>(d);
        if (word > 0xFFFFFFFFu) return false;
    }
    if (i == 2) return false;   // "0x" with no digit
    attrib = static_cast<uint32_t>(word);
    return true;
}

bool decode_binary(const unsigned char *value, size_t size, uint32_t &attrib) {
    if (size < 4 || value[0] != '\0') return false;
    unsigned version = value[2] | (value[3] << 8);
    if (version != 4 && version != 5) return false;
    if (size < 16) return false;
    attrib = static_cast<uint32_t>(value[12]) | (static_cast<uint32_t>(value[13]) << 8) |
             (static_cast<uint32_t>(value[14]) << 16) | (static_cast<uint32_t>(value[15]) << 24);
    return true;
}

} // namespace

bool decode_attribute_word(const unsigned char *value, size_t size, uint32_t &attrib) {
    if (!value || size == 0) return false;
    if (value[0] == '\0') return decode_binary(value, size, attrib);
    return decode_text(value, size, attrib);
}

} // namespace dos
