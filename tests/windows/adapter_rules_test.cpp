// The Windows adapters' rules that take no system call: the fax number,
// the converted file's name, FAXSERVER, the document's kind, text as
// PostScript, and the server's replies as hfaxd words them.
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

TEST(AdapterRules, FaxserverIsUserHostAndPort)
{
    Server s;
    ASSERT_TRUE(parse_server("fax.example.org", s));
    EXPECT_EQ(s.host, "fax.example.org");
    EXPECT_EQ(s.port, "4559");
    EXPECT_EQ(s.user, "");
    ASSERT_TRUE(parse_server("bbs@10.0.0.5:14559", s));
    EXPECT_EQ(s.user, "bbs");
    EXPECT_EQ(s.host, "10.0.0.5");
    EXPECT_EQ(s.port, "14559");
    for (const char *bad : {"", "host:", "host:45x", "host:123456", "two words", "a b@host",
                            "host\r\nUSER x", "@host"})
        EXPECT_FALSE(parse_server(bad, s)) << bad;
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

TEST(AdapterRules, ServerReplies)
{
    unsigned port = 0;
    EXPECT_TRUE(passive_port("227 Entering passive mode (127,0,0,1,209,139)", port));
    EXPECT_EQ(port, 53643u);
    for (const char *bad : {"227 Entering passive mode (127,0,0,1,209)", "227 (1,2,3,4,256,1)",
                            "227 (1,2,3,4,0,0)", "227 no numbers", "227 (1,2,3,4,5,6,7)"})
        EXPECT_FALSE(passive_port(bad, port)) << bad;

    std::string name;
    EXPECT_TRUE(stored_file("150 FILE: /tmp/doc7.ps (Opening new data connection).", name));
    EXPECT_EQ(name, "/tmp/doc7.ps");
    EXPECT_TRUE(stored_file("226 Transfer complete (FILE: /tmp/doc8.ps).", name));
    EXPECT_EQ(name, "/tmp/doc8.ps");
    EXPECT_FALSE(stored_file("150 Opening data connection.", name));
    EXPECT_FALSE(stored_file("150 FILE: /tmp/a\"b", name));

    std::string id;
    EXPECT_TRUE(new_job_id("200 New job created: jobid: 17 groupid: 17.", id));
    EXPECT_EQ(id, "17");
    EXPECT_FALSE(new_job_id("200 New job created.", id));
    EXPECT_EQ(reply_code("213 BLOCKED"), 213);
    EXPECT_EQ(reply_code("21"), -1);
    EXPECT_EQ(reply_text("213 FAILED\r"), "FAILED");
}

} // namespace
