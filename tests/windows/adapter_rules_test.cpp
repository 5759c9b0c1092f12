// The Windows adapters' rules that take no system call: the fax number,
// the converted file's name, the document's kind and text as PostScript.
// FAXSERVER and the server's replies are the client's (tests/hylafax).
#include <gtest/gtest.h>

#include <string>

#include "adapters/windows/fax_rules.h"

namespace {

using namespace adapter;

TEST(AdapterRules, DialStringHoldsDigitsAndDiallingMarksOnly)
{
    const struct { const char *number; bool ok; } cases[] = {
        {"5550123", true}, {"+49 30 1234", false}, {"(030) 1234", false}, {"(030)1234-5", true},
        {"*70,,5550123#", true}, {"555.0123", true}, {"", false}, {"555;ATZ", false},
        {"555\"", false}, {"555\r\nJKILL", false}, {"-it", false}, {"-5550123", true}, {"/X", false}, {"555a", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dial_string_ok(c.number), c.ok) << c.number;
}

TEST(AdapterRules, ConvertedNameIsTheDocumentsBaseName)
{
    const struct { const char *document; const char *base; } cases[] = {
        {"C:\\OUT\\ORDER.TXT", "ORDER"}, {"order.txt", "order"}, {"C:LETTERHEAD.DOC", "LETTERHE"},
        {"\\A\\B/NOEXT", "NOEXT"}, {"C:\\OUT\\", ""}, {"X.TAR.GZ", "X.TAR"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dos_base(c.document), c.base) << c.document;
}

TEST(AdapterRules, DocumentKindByItsFirstBytes)
{
    const struct { std::string bytes; DocumentKind kind; } cases[] = {
        {"%!PS-Adobe-3.0\n", kPostScript}, {"%PDF-1.4\n", kPdf},
        {std::string("II*\0\x08\0\0\0", 8), kTiff}, {std::string("MM\0*\0\0\0\x08", 8), kTiff},
        {"Dear sysop,\r\n\tPage\f\x1b[1m\r\n", kText}, {std::string("text\x1a\x00\x01", 7), kText},
        {std::string("MZ\x90\0\x03", 5), kUnknownKind}, {"", kText},
    };
    for (const auto &c : cases)
        EXPECT_EQ(document_kind(c.bytes), c.kind) << c.bytes;
}

TEST(AdapterRules, TextBecomesPostScriptPages)
{
    const std::string ps = text_to_postscript("A (b) \\c\r\n\tx\xe4\r\n\fTwo\x1aGone");
    EXPECT_EQ(ps.compare(0, 15, "%!PS-Adobe-3.0\n"), 0);
    EXPECT_NE(ps.find("(A \\(b\\) \\\\c) 796 L\n"), std::string::npos) << ps;
    EXPECT_NE(ps.find("(        x?) 785 L\n"), std::string::npos) << ps;
    EXPECT_NE(ps.find("%%Page: 2 2\n/Courier findfont 10 scalefont setfont\n(Two) 796 L\n"),
              std::string::npos) << ps;
    EXPECT_EQ(ps.find("Gone"), std::string::npos);
    EXPECT_NE(ps.find("%%Pages: 2\n%%EOF\n"), std::string::npos);

    // 67 lines make two pages; a line of 90 columns goes on in the next.
    std::string long_text;
    for (int i = 0; i < 67; ++i)
        long_text += "line\r\n";
    EXPECT_NE(text_to_postscript(long_text).find("%%Pages: 2\n"), std::string::npos);
    const std::string wide = text_to_postscript(std::string(90, 'x'));
    EXPECT_NE(wide.find("(" + std::string(87, 'x') + ") 796 L\n(xxx) 785 L\n"), std::string::npos);
    // An empty document is still one (blank) page.
    EXPECT_NE(text_to_postscript("").find("%%Pages: 1\n"), std::string::npos);
}

} // namespace
