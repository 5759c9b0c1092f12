// The adapters' portable rules: see fax_rules.h.
#include "adapters/windows/fax_rules.h"

#include <cstring>

#include "dos/path_split.h"

namespace adapter {

// True only when NUMBER is non-empty and every byte is a digit or one of "+*#,.()-"; a null or
// empty number, or one holding a blank such as "555 1234", is refused.
bool dial_string_ok(const char *number)
{
    if (number == nullptr || number[0] == '\0')
        return false;
    for (const char *c = number; *c != '\0'; ++c)
        if (!((*c >= '0' && *c <= '9') || std::strchr("+*#,.()-", *c) != nullptr))
            return false;
    return true;
}

// The name part that dos::path_split writes for DOCUMENT into a buffer of dos::kNameSize, with the
// other parts not asked for.
std::string dos_base(const char *document)
{
    char name[dos::kNameSize];
    dos::path_split(document, nullptr, nullptr, name, nullptr);
    return name;
}

namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// device_name: whether the path part [BEGIN, END) names a device: its
// name up to the first '.', trailing blanks dropped, is a reserved one.
// COM and LPT with a byte of 0x80 and up count too: Windows takes the
// superscript digits there for devices as well.
bool device_name(const char *begin, const char *end)
{
    // The name is cut at its first '.' and then stripped of trailing blanks, so "con .txt" is
    // judged as "CON" and counts as a device.
    const char *stop = begin;
    while (stop < end && *stop != '.')
        ++stop;
    while (stop > begin && stop[-1] == ' ')
        --stop;
    std::string name;
    for (const char *c = begin; c < stop; ++c)
        name += upper(*c);
    static const char *const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *reserved : kNames)
        if (name == reserved)
            return true;
    // Only four-byte COM and LPT names count, so "COM1" is a device but "COM10" and "COM" are not.
    if (name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0)) {
        const unsigned char last = static_cast<unsigned char>(name[3]);
        return (last >= '0' && last <= '9') || last >= 0x80;
    }
    return false;
}

} // namespace

// Gives the reason for the first rule the path breaks, in the order checked below, or null when
// the path is admitted.
const char *path_refusal(const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return "no document path";
    for (const char *c = path; *c != '\0'; ++c) {
        const unsigned char b = static_cast<unsigned char>(*c);
        if (b == '"')
            return "it holds '\"'";
        if (b < 0x20 || b == 0x7F)
            return "it holds a control byte";
    }
    // Two leading separators begin a network path or a device path.
    if (separator(path[0]) && separator(path[1]))
        return "it is a network or device path";
    if (separator(path[0]) && path[1] == '?' && path[2] == '?' && separator(path[3]))
        return "it is a network or device path";
    if (path[0] == '/' || path[0] == '-')
        return "it begins with '/' or '-'";
    if (std::strpbrk(path, "*?[") != nullptr)
        return "it holds a wildcard character";
    // After an optional drive letter, any further ':' is refused, so "C:a.txt:x" names a stream.
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':';
    if (std::strchr(drive ? path + 2 : path, ':') != nullptr)
        return "it names a stream or a device";
    const char *part = drive ? path + 2 : path;
    // Each part between separators is tested on its own, so "docs\nul.txt" is refused; empty parts
    // such as the one in "a\\b" are skipped by the c > part test.
    for (const char *c = part;; ++c) {
        if (*c == '\0' || separator(*c)) {
            if (c > part && device_name(part, c))
                return "it names a device";
            if (*c == '\0')
                break;
            part = c + 1;
        }
    }
    return nullptr;
}

// Judged by the leading bytes only, and a string shorter than a signature never matches it; an
// empty string falls through to kText.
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
        // A Ctrl-Z ends the text, so the bytes after it are not judged at all.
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
    // The page count is given at the end ((atend)), because pages are only counted as the text is
    // laid out.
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
    // Each page sets its own font, so every page can be drawn on its own.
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
        // An empty line writes nothing but still moves the position down.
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
            // CR LF ends one line, while a lone CR or LF each end a line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            end_line();
            column = 0;
            continue;
        }
        if (c == '\f') {
            if (!line.empty())
                end_line();
            // A form feed always ends the page, even when the page has no lines yet.
            flush_page();
            column = 0;
            continue;
        }
        int repeat = 1;
        char shown = static_cast<char>(c);
        if (c == '\t') {
            // A tab pads to the next multiple of 8, so at column 5 it gives 3 blanks.
            repeat = 8 - column % 8;
            shown = ' ';
        } else if (c < 0x20 || c >= 0x7F) {
            shown = '?';
        }
        for (int r = 0; r < repeat; ++r) {
            // A line is wrapped before its 88th character.
            if (column == kColumns) {
                end_line();
                column = 0;
            }
            // Parentheses and backslashes would otherwise end or alter the PostScript string.
            if (shown == '(' || shown == ')' || shown == '\\')
                line += '\\';
            line += shown;
            ++column;
        }
    }
    if (!line.empty())
        end_line();
    // Empty text still gets one blank page, but text that ends in a form feed gets no extra page.
    if (lines_on_page > 0 || !any || pages == 0)
        flush_page();
    ps += "%%Trailer\n%%Pages: " + std::to_string(pages) + "\n%%EOF\n";
    return ps;
}

} // namespace adapter
