// Decoding user.DOSATTRIB values: the text form, the binary forms of
// versions 4 and 5, and what must count as no attribute at all.
#include "dos/attribute_word.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Builds a string from byte values, each cut to one char, so that a case can hold a NUL or bytes
// above 0x7F that a string literal would stop at or make awkward.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// A binary value as Samba 4.11 and later write it: version at offset 2, the
// attribute word at offset 12, time stamps after it.
std::string binary_value(int version, uint32_t word, size_t size = 40) {
    // The value starts all zero, so every byte not set below stays NUL; a SIZE under 16 cuts the
    // word short, and the test expects 15 bytes to be refused.
    std::string s(size, '\0');
    // The version goes in little-endian at offsets 2 and 3, and its low byte again at 4. For 0x104
    // that puts 0x04 at offsets 2 and 4 and 0x01 at 3, so only the full 16-bit version tells it
    // from version 4.
    s[2] = static_cast<char>(version & 0xFF);
    s[3] = static_cast<char>(version >> 8);
    s[4] = static_cast<char>(version & 0xFF);
    // The word is stored little-endian at offsets 12 to 15, so 0x00010001 becomes 01 00 01 00.
    for (int i = 0; i < 4; ++i) s[12 + i] = static_cast<char>((word >> (8 * i)) & 0xFF);
    return s;
}

// One table row: WHAT labels a failure, KNOWN is the expected result, and WORD is checked only
// when KNOWN is true.
struct AttribCase {
    const char *what;
    std::string value;
    bool known;
    uint32_t word;
};

TEST(AttributeWord, Table) {
    const AttribCase cases[] = {
        {"text, no NUL", "0x21", true, 0x21},
        {"text with NUL", std::string("0x22\0", 5), true, 0x22},
        {"text, NUL then binary data", std::string("0x3\0\x01\x00\x02\xff", 8), true, 0x3},
        {"text upper-case X and digits", "0X1F", true, 0x1F},
        {"text, eight digits", "0x00000007", true, 0x7},
        {"text, largest word", "0xffffffff", true, 0xFFFFFFFFu},
        {"text, too large", "0x100000000", false, 0},
        {"text, no digits", "0x", false, 0},
        {"text, no digits then NUL", std::string("0x\0", 3), false, 0},
        {"text ended by a letter that is no digit", "0x2g", true, 0x2},
        {"text ended by a line end", "0x22\n", true, 0x22},
        {"text ended by CR LF", "0x21\r\n", true, 0x21},
        {"text ended by binary data, no NUL", std::string("0x22\x01\xff\x00\x07", 8), true, 0x22},
        {"text ended by a blank", "0x06 0x01", true, 0x06},
        {"text, hex letters run on", "0x21abc", true, 0x21abc},
        {"text, blank before any digit", "0x 2", false, 0},
        {"text, line end before any digit", "0x\n22", false, 0},
        {"decimal", "33", false, 0},
        {"no 0x", "21", false, 0},
        {"empty", "", false, 0},
        {"binary v4", binary_value(4, 0x27), true, 0x27},
        {"binary v5", binary_value(5, 0x02), true, 0x02},
        {"binary v5, high word bits", binary_value(5, 0x00010001), true, 0x00010001},
        {"binary v4, exactly 16 bytes", binary_value(4, 0x01, 16), true, 0x01},
        {"binary v4, cut at 15 bytes", binary_value(4, 0x01, 15), false, 0},
        {"binary v3", binary_value(3, 0x01), false, 0},
        {"binary v1", binary_value(1, 0x01), false, 0},
        {"binary v0x104", binary_value(0x104, 0x01), false, 0},
        {"one NUL", bytes({0}), false, 0},
        {"garbage", bytes({0xde, 0xad, 0xbe, 0xef}), false, 0},
    };
    for (const AttribCase &c : cases) {
        // The word is filled with a pattern first, so a decode that returns false but still writes
        // the word fails the check below.
        uint32_t word = 0xA5A5A5A5u;
        bool known = dos::decode_attribute_word(
            reinterpret_cast<const unsigned char *>(c.value.data()), c.value.size(), word);
        EXPECT_EQ(known, c.known) << c.what;
        EXPECT_EQ(word, c.known ? c.word : 0xA5A5A5A5u) << c.what;
    }
}

} // namespace
