// Decimal reading with the wraparound of the machine the programs were born on.
#include "shared/decimal.h"

namespace {

bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The digits after the blanks and the sign, accumulated modulo 2^32; the
// narrower readings wrap the same value further.
uint32_t read_wrapped(const char *text)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (is_blank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    return negative ? 0u - value : value;
}

} // namespace

int16_t read_decimal16(const char *text)
{
    return static_cast<int16_t>(static_cast<uint16_t>(read_wrapped(text)));
}

uint32_t read_decimal32(const char *text) { return read_wrapped(text); }
