// The run record kept in the file FAXPOST_LOG names.
#include "faxpost/run_record.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dos/clock.h"
#include "dos/environment.h"
#include "dos/files.h"
#include "dos/inspect.h"

namespace {

// The file named by FAXPOST_LOG, as given; empty when there is no record.
std::string g_record_path;

// Appends the whole line through the file services' append, which opens
// only the file itself (no link planted by someone else) and refuses a
// read-only file; one write places it at the end in one piece.
void append_line(const std::string &line)
{
    const int handle = dos::open_append(g_record_path.c_str());
    if (handle < 0)
        return;
    dos::write(handle, line.data(), line.size());
    dos::close(handle);
}

} // namespace

bool record_active()
{
    return !g_record_path.empty();
}

std::string record_quote(const char *text)
{
    std::string out = "\"";
    for (const char *p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7F || c == '"') {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

void record_line(const char *fmt, ...)
{
    if (!record_active())
        return;
    dos::DateTime t;
    dos::get_local_time(t);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d faxpost[%ld]: ",
                  t.year, t.month, t.day, t.hour, t.minute, t.second, dos::process_id());

    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    std::string body(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&body[0], body.size(), fmt, again);
    va_end(again);
    body.resize(static_cast<size_t>(n));

    append_line(prefix + body + "\n");
}

void record_begin(int argc, char **argv)
{
    const char *path = dos::get_env("FAXPOST_LOG");
    g_record_path = path != nullptr ? path : "";
    if (!record_active())
        return;
    std::string command = "faxpost";
    for (int i = 1; i < argc; ++i)
        command += " " + record_quote(argv[i]);
    char cwd[4096];
    if (!dos::current_directory(cwd, sizeof cwd))
        std::strcpy(cwd, "(unknown)");
    record_line("start: %s in %s", command.c_str(), record_quote(cwd).c_str());
}

void record_launch(const char *program_path, const char *args, int16_t result)
{
    if (!record_active())
        return;
    char outcome[48];
    if (result < 0)
        std::snprintf(outcome, sizeof outcome, "not started");
    else if (result < 256)
        std::snprintf(outcome, sizeof outcome, "exit code %d", result);
    else
        std::snprintf(outcome, sizeof outcome, "broken off (result %d)", result);
    record_line("program %s with %s: %s", record_quote(program_path).c_str(),
                record_quote(args).c_str(), outcome);
}
