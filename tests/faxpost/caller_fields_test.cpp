// The caller-field rule on its own: which fields would add words or
// options to a package program's command line.
#include <gtest/gtest.h>

#include "faxpost/caller_fields.h"

namespace {

struct Case {
    const char *doc;
    const char *number;
    CallerFieldVerdict verdict;
};

TEST(CallerFields, Verdicts)
{
    const Case cases[] = {
        {"C:\\DOCS\\LETTER.TXT", "5551234", kFieldsOk},
        {"", "", kFieldsOk},
        {"   LEAD.TXT", " \t 5551234", kFieldsOk},          // leading blanks and tabs
        {"DOC.TXT", "555-1234", kFieldsOk},                  // '-' inside is a dial character
        {"DOC.TXT", "555/1234", kFieldsOk},
        {"-DOC.TXT", "5551234", kDocumentIsOption},
        {"/ETC/X", "5551234", kDocumentIsOption},
        {" \t-it", "5551234", kDocumentIsOption},
        {"C:\\DOCS\\A-B.TXT", "5551234", kFieldsOk},          // '-' and '/' inside are names
        {"DOCS/A.TXT", "5551234", kFieldsOk},
        // A Windows child's C run-time drops the quote: "-it reaches it as -it.
        {"DOC.TXT", "\"-it", kNumberHoldsQuote},
        {"DOC.TXT", "\"/ERASE:ALL", kNumberHoldsQuote},
        {"DOC.TXT", "555\"", kNumberHoldsQuote},
        {"\"-it", "5551234", kDocumentHoldsQuote},
        {"\"/X.TXT", "5551234", kDocumentHoldsQuote},
        {"DOC\".TXT", "5551234", kDocumentHoldsQuote},
        {"\"-it", "\"-it", kNumberHoldsQuote},
        {"DOC.TXT", "5551234 ", kNumberHoldsBlank},          // trailing blank (the list trims it)
        {"DOC.TXT", "555 1234", kNumberHoldsBlank},
        {"DOC.TXT", "555\t1234", kNumberHoldsBlank},
        {"DOC.TXT", "/ERASE:ALL", kNumberIsOption},
        {"DOC.TXT", "-it", kNumberIsOption},
        {"DOC.TXT", "  /X", kNumberIsOption},
        {"DOC.TXT", "\t-5", kNumberIsOption},
        {"MY DOC.TXT", "5551234", kDocumentHoldsBlank},
        {"DOC.TXT\tX", "5551234", kDocumentHoldsBlank},
        {"MY DOC.TXT", "5 5", kNumberHoldsBlank},            // the number is looked at first
        {"MY DOC.TXT", "-5", kNumberIsOption},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check_caller_fields(c.doc, c.number), c.verdict)
            << "doc \"" << c.doc << "\", number \"" << c.number << "\"";
}

TEST(CallerFields, Reasons)
{
    EXPECT_STREQ(caller_field_reason(kFieldsOk), "");
    EXPECT_STREQ(caller_field_reason(kNumberHoldsBlank), "its fax number holds a blank or a tab");
    EXPECT_STREQ(caller_field_reason(kNumberIsOption), "its fax number begins with '/' or '-'");
    EXPECT_STREQ(caller_field_reason(kDocumentHoldsBlank), "its document path holds a blank or a tab");
    EXPECT_STREQ(caller_field_reason(kNumberHoldsQuote), "its fax number holds '\"'");
    EXPECT_STREQ(caller_field_reason(kDocumentHoldsQuote), "its document path holds '\"'");
    EXPECT_STREQ(caller_field_reason(kDocumentIsOption), "its document path begins with '/' or '-'");
}

} // namespace
