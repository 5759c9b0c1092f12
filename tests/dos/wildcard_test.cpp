// DOS file name patterns, one row per case.
#include "dos/wildcard.h"

#include <gtest/gtest.h>

namespace {

struct WildcardCase {
    const char *pattern;
    const char *name;
    bool match;
};

TEST(Wildcard, Table) {
    const WildcardCase cases[] = {
        // "*.*" is every name, with a dot or without.
        {"*.*", "FAX0001.TIF", true},
        {"*.*", "README", true},
        {"*.*", "archive.tar.gz", true},
        {"*.*", ".profile", true},
        {"*.*", "x.", true},
        {"*", "README", true},
        {"*", "A.B", true},
        // Letter case plays no part, for ASCII letters only.
        {"FAXPEND.LST", "faxpend.lst", true},
        {"faxpend.lst", "FAXPEND.LST", true},
        {"FAXPEND.LST", "FAXPEND.LS", false},
        {"FAXPEND.LST", "FAXPEND.LSTX", false},
        {"\xC4.TXT", "\xE4.TXT", false},
        {"\xC4.TXT", "\xC4.txt", true},
        // Extension masks.
        {"*.TIF", "page1.tif", true},
        {"*.TIF", "page1.tiff", false},
        {"*.TIF", "TIF", false},
        {"README.*", "README", true},
        {"README.*", "README.TXT", true},
        {"README.*", "READMEX", false},
        // A bare final dot asks for names without an extension.
        {"*.", "README", true},
        {"*.", "A.B", false},
        {"README.", "README", true},
        // '?' is one character, or the blank padding at a dot or the end.
        {"FAX?.LST", "FAX1.LST", true},
        {"FAX?.LST", "FAX.LST", true},
        {"FAX?.LST", "FAX12.LST", false},
        {"A?B", "A.B", false},
        {"???", "AB", true},
        {"???", "ABCD", false},
        {"?", "", true},
        // '*' in the middle, and more than one.
        {"F*X.*", "FAX.TIF", true},
        {"F*X.*", "FOX", true},
        {"F*X.*", "FAXES", false},
        {"*A*B*", "xxAyyBzz", true},
        {"*A*B*", "xxByyAzz", false},
        {"", "", true},
        {"", "A", false},
    };
    for (const WildcardCase &c : cases)
        EXPECT_EQ(dos::wildcard_match(c.pattern, c.name), c.match)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

TEST(Wildcard, HasWildcard) {
    EXPECT_TRUE(dos::has_wildcard("*.*"));
    EXPECT_TRUE(dos::has_wildcard("FAX?.LST"));
    EXPECT_FALSE(dos::has_wildcard("FAXPEND.LST"));
    EXPECT_FALSE(dos::has_wildcard(""));
}

} // namespace
