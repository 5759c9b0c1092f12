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

namespace {

bool all_digits(const std::string &s)
{
    if (s.empty() || s.size() > 5)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool word_ok(const std::string &s)
{
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7F)
            return false;
    return !s.empty();
}

} // namespace

bool parse_server(const char *text, Server &out)
{
    if (text == nullptr)
        return false;
    std::string s(text);
    Server server;
    server.port = "4559";
    const size_t at = s.rfind('@');
    if (at != std::string::npos) {
        server.user = s.substr(0, at);
        s.erase(0, at + 1);
        if (!login_name_ok(server.user))
            return false;
    }
    const size_t colon = s.rfind(':');
    if (colon != std::string::npos && s.find(':') == colon) {
        server.port = s.substr(colon + 1);
        s.erase(colon);
        if (!all_digits(server.port))
            return false;
    }
    if (!word_ok(s))
        return false;
    server.host = s;
    out = server;
    return true;
}

bool login_name_ok(const std::string &name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-'))
            return false;
    return true;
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

int reply_code(const std::string &line)
{
    if (line.size() < 3)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (line[static_cast<size_t>(i)] < '0' || line[static_cast<size_t>(i)] > '9')
            return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool passive_port(const std::string &reply, unsigned &port)
{
    const size_t open = reply.find('(');
    const size_t close = reply.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    unsigned numbers[6];
    int count = 0;
    unsigned value = 0;
    bool digits = false;
    for (size_t i = open + 1; i <= close; ++i) {
        const char c = reply[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            digits = true;
            if (value > 255)
                return false;
        } else if (c == ',' || c == ')') {
            if (!digits || count == 6)
                return false;
            numbers[count++] = value;
            value = 0;
            digits = false;
        } else {
            return false;
        }
    }
    if (count != 6)
        return false;
    port = numbers[4] * 256 + numbers[5];
    return port != 0;
}

bool stored_file(const std::string &reply, std::string &name)
{
    const size_t at = reply.find("FILE: ");
    if (at == std::string::npos)
        return false;
    size_t start = at + 6, end = start;
    while (end < reply.size() && reply[end] != ' ' && reply[end] != ')' && reply[end] != '\r' &&
           reply[end] != '\n')
        ++end;
    if (end == start)
        return false;
    name = reply.substr(start, end - start);
    // A stored name goes back in a JPARM DOCUMENT command: one word, and a
    // plain one.
    for (char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"')
            return false;
    return true;
}

bool new_job_id(const std::string &reply, std::string &id)
{
    const size_t at = reply.find("jobid: ");
    if (at == std::string::npos)
        return false;
    size_t start = at + 7, end = start;
    while (end < reply.size() && reply[end] >= '0' && reply[end] <= '9')
        ++end;
    if (end == start || end - start > 9)
        return false;
    id = reply.substr(start, end - start);
    return true;
}

std::string reply_text(const std::string &line)
{
    if (line.size() <= 4)
        return std::string();
    std::string text = line.substr(4);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace adapter
