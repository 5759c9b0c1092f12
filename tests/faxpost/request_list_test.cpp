// Line trimming of the pending-fax list's fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "faxpost/request_list.h"

namespace {

TEST(LineTrimming, CasesFromTheHostsLists)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"C:\\DOCS\\LETTER.TXT\r\n", "C:\\DOCS\\LETTER.TXT"},
        {"555-1234\n", "555-1234"},
        {"555-1234\tcall after six\r\n", "555-1234"},
        {"555-1234 \t comment", "555-1234"},    // blanks before the TAB go too
        {"\tonly a comment\r\n", ""},
        {"LETTER.TXT   \r\n", "LETTER.TXT"},
        {"   LETTER.TXT\r\n", "   LETTER.TXT"}, // leading blanks stay
        {"A B  C\r\n", "A B  C"},               // inner blanks stay
        {"LETTER.TXT\x80", "LETTER.TXT"},
        {"LETTER.TXT\xff\xe9\r\n", "LETTER.TXT"},
        {"CAF\xc9.TXT", "CAF\xc9.TXT"},         // only trailing high bytes go
        {"X\x01\x02\x1a", "X"},
        {"X\x7f", "X\x7f"},                     // DEL is above 0x20: it stays
        {"!", "!"},                             // 0x21 stays
        {" \r\n", ""},
        {"\r\n", ""},
        {"", ""},
        {"\x1a", ""},
    };
    for (const auto &c : cases) {
        char buf[kLineSize + 1] = {};
        std::memcpy(buf, c.in.data(), c.in.size());
        trim_line(buf);
        EXPECT_EQ(std::string(buf), c.out) << "input: " << c.in;
    }
}

TEST(LineTrimming, NulEndsTheText)
{
    char buf[kLineSize] = "AB\0CD  ";
    trim_line(buf);
    EXPECT_STREQ(buf, "AB");
    EXPECT_EQ(buf[3], 'C'); // bytes behind the NUL are not touched, only lost
}

} // namespace
