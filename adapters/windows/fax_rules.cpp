// The adapters' portable rules: see fax_rules.h.
#include "adapters/windows/fax_rules.h"

#include <cstring>

#include "dos/path_split.h"

namespace adapter {

bool dial_string_ok(const char *number)
{
    if (number == nullptr || number[0] == '\0')
        return false;
    for (const char *c = number; *c != '\0'; ++c)
        if (!((*c >= '0' && *c <= '9') || std::strchr("+*#,.()-", *c) != nullptr))
            return false;
    return true;
}

std::string dos_base(const char *document)
{
    char name[dos::kNameSize];
    dos::path_split(document, nullptr, nullptr, name, nullptr);
    return name;
}

DocumentKind document_kind(const std::string &bytes)
{
    if (bytes.compare(0, 2, "%!") == 0)
        return kPostScript;
    if (bytes.compare(0, 5, "%PDF-") == 0)
        return kPdf;
    if (bytes.compare(0, 4, std::string("II*\0", 4)) == 0 ||
        bytes.compare(0, 4, std::string("MM\0*", 4)) == 0)
        return kTiff;
    // Text: no NUL, and control bytes only those text is made of (tab, line
    // ends, form feed, the Ctrl-Z that ends a DOS text file, escape).
    for (unsigned char c : bytes) {
        if (c == 0x1A)
            break;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B)
            return kUnknownKind;
    }
    return kText;
}

std::string text_to_postscript(const std::string &text)
{
    // A4 is 595 x 842 points; half-inch margins; Courier 10 points is 6
    // points a character: 87 columns, and 66 lines at 11.5 points.
    const int kColumns = 87, kLines = 66;
    std::string ps =
        "%!PS-Adobe-3.0\n"
        "%%Creator: velmar fax adapter\n"
        "%%DocumentMedia: A4 595 842 0 () ()\n"
        "%%Pages: (atend)\n"
        "%%EndComments\n"
        "/L { 36 exch moveto show } bind def\n"
        "%%EndProlog\n";
    std::string page_body, line;
    int pages = 0, lines_on_page = 0;
    auto flush_page = [&]() {
        ++pages;
        ps += "%%Page: " + std::to_string(pages) + " " + std::to_string(pages) + "\n";
        ps += "/Courier findfont 10 scalefont setfont\n";
        ps += page_body;
        ps += "showpage\n";
        page_body.clear();
        lines_on_page = 0;
    };
    auto end_line = [&]() {
        if (lines_on_page == kLines)
            flush_page();
        const int y = 842 - 36 - 10 - static_cast<int>(lines_on_page * 11.5);
        if (!line.empty())
            page_body += "(" + line + ") " + std::to_string(y) + " L\n";
        line.clear();
        ++lines_on_page;
    };
    int column = 0;
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1A)
            break;
        any = true;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            end_line();
            column = 0;
            continue;
        }
        if (c == '\f') {
            if (!line.empty())
                end_line();
            flush_page();
            column = 0;
            continue;
        }
        int repeat = 1;
        char shown = static_cast<char>(c);
        if (c == '\t') {
            repeat = 8 - column % 8;
            shown = ' ';
        } else if (c < 0x20 || c >= 0x7F) {
            shown = '?';
        }
        for (int r = 0; r < repeat; ++r) {
            if (column == kColumns) {
                end_line();
                column = 0;
            }
            if (shown == '(' || shown == ')' || shown == '\\')
                line += '\\';
            line += shown;
            ++column;
        }
    }
    if (!line.empty())
        end_line();
    if (lines_on_page > 0 || !any || pages == 0)
        flush_page();
    ps += "%%Trailer\n%%Pages: " + std::to_string(pages) + "\n%%EOF\n";
    return ps;
}

} // namespace adapter
