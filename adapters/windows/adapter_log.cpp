// The adapters' messages: see adapter_log.h.
#include "adapters/windows/adapter_log.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "dos/files.h"

namespace adapter {

namespace {

// escaped: TEXT with control bytes and bytes 0x7F and up as \xNN (and '"'
// too, with QUOTE).
std::string escaped(const std::string &text, bool quote)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F || (quote && c == '"')) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::string quoted(const std::string &text)
{
    return "\"" + escaped(text, true) + "\"";
}

void log_line(const char *program, const std::string &message)
{
    const std::string shown = escaped(message, false);
    std::fprintf(stderr, "%s: %s\n", program, shown.c_str());
    std::fflush(stderr);
    const char *log = std::getenv("FAX_ADAPTER_LOG");
    if (log == nullptr || log[0] == '\0')
        return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    const std::string line = stamp + std::string(program) + " " + shown + "\r\n";
    // Appending only, in one write: every line lands whole at the end,
    // whoever else writes the log at the same time.
    const int h = dos::open_append(log);
    if (h < 0)
        return;
    dos::write(h, line.data(), line.size());
    dos::close(h);
}

} // namespace adapter
