// Decimal reading: blanks, sign, digits and wraparound at 16 and 32 bits.
#include <gtest/gtest.h>

#include "shared/decimal.h"

TEST(Decimal, SixteenBitReadingTable)
{
    // Results wrap modulo 2^16 into int16_t: 32768 reads as -32768 and 65537 as 1. Reading stops
    // at the first non-digit after leading whitespace and one sign, and text with no digits gives
    // 0.
    struct Case { const char *text; int16_t want; } cases[] = {
        {"0", 0},         {"42", 42},        {"  \t\n\v\f\r7", 7}, {"+5", 5},
        {"-1", -1},       {"32767", 32767},  {"32768", -32768},    {"65535", -1},
        {"65536", 0},     {"65537", 1},      {"-65537", -1},       {"", 0},
        {"abc", 0},       {"12abc", 12},     {"+-3", 0},           {"- 3", 0},
        {"3 4", 3},       {"007", 7},        {"99999999999", -6145},   // 1215752191 modulo 2^32, 59391 modulo 2^16
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_decimal16(c.text), c.want) << '"' << c.text << '"';
}

TEST(Decimal, ThirtyTwoBitReadingTable)
{
    // Negative text wraps to an unsigned value: -5 reads as 2^32 - 5 = 4294967291, and 4294967297
    // reads as 1.
    struct Case { const char *text; uint32_t want; } cases[] = {
        {"5", 5u},
        {" 20", 20u},
        {"-1", 4294967295u},
        {"-5", 4294967291u},
        {"4294967296", 0u},
        {"4294967297", 1u},
        {"71582789", 71582789u},
        {"x", 0u},
        {"/?", 0u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_decimal32(c.text), c.want) << '"' << c.text << '"';
}
