// User notices: the notice timestamp, the catalogue, and the writer that
// appends one notice to the caller's user message file.
#include "faxpost/notice.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dos/clock.h"
#include "dos/environment.h"
#include "dos/files.h"
#include "faxpost/command_line.h"
#include "faxpost/run_record.h"
#include "faxpost/run_state.h"
#include "shared/console.h"
#include "shared/timestamp.h"

// \x01 and a letter are the host BBS's in-text attribute codes: red, high
// intensity, then yellow for the message itself.
const char kAttemptedNotice[] = "\x01r\x01hVelmar FAX:\x01y Your FAX was attempted on %s\r\n";
const char kSentNotice[] = "\x01r\x01hVelmar FAX:\x01y Your FAX was SENT on %s\r\n";
const char kFailedNotice[] =
    "\x01r\x01hVelmar FAX:\x01y Your FAX attempt FAILED!  Please try again.\r\n";

static const char kMessageFileFormat[] = "%sMSGS\\%4.4u.MSG";

// Two decimal digits, with a leading zero.
static char *put2(char *p, int value)
{
    unsigned v = static_cast<unsigned>(value) % 100;
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

void notice_timestamp(char out[kTimestampSize])
{
    // The local clock itself: the same as its time stamp converted back, in
    // every hour but the one the time-zone rule's spring change skips, where
    // a clock that does not jump then would be shown an hour early.
    dos::DateTime t;
    dos::get_local_time(t);
    format_notice_timestamp(t, out);
}

void format_notice_timestamp(const dos::DateTime &t, char out[kTimestampSize])
{
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Mar 05, 1995 @ 07:04:09": built field by field, since the C library's
    // date text pads the day with a blank where the notice wants a zero.
    const char *month = (t.month >= 1 && t.month <= 12) ? kMonths[t.month - 1] : "???";
    char *p = out;
    std::memcpy(p, month, 3);
    p += 3;
    *p++ = ' ';
    p = put2(p, t.day);
    *p++ = ',';
    *p++ = ' ';
    p = put2(p, t.year / 100);
    p = put2(p, t.year % 100);
    *p++ = ' ';
    *p++ = '@';
    *p++ = ' ';
    p = put2(p, t.hour);
    *p++ = ':';
    p = put2(p, t.minute);
    *p++ = ':';
    p = put2(p, t.second);
    *p = '\0';
}

// The user message file's path as the program forms it, whole, however long:
// the data directory too long for its buffer is formed again here from
// SBBSCTRL, so that the message shows what the path would have been.
static std::string full_message_path(unsigned number)
{
    std::string data_dir = g_data_dir;
    if (g_data_dir_too_long) {
        const char *ctrl = dos::get_env("SBBSCTRL");
        if (ctrl == nullptr)
            ctrl = "(null)";
        int n = std::snprintf(nullptr, 0, kDataDirFormat, ctrl);
        data_dir.assign(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(&data_dir[0], data_dir.size(), kDataDirFormat, ctrl);
        data_dir.resize(static_cast<size_t>(n));
    }
    int n = std::snprintf(nullptr, 0, kMessageFileFormat, data_dir.c_str(), number);
    std::string path(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&path[0], path.size(), kMessageFileFormat, data_dir.c_str(), number);
    path.resize(static_cast<size_t>(n));
    return path;
}

// "\aError opening/creating %s for create/append access\r\n", put out in
// pieces so that a path of any length is shown whole.
static void report_open_error(const char *path)
{
    con_puts("\aError opening/creating ");
    con_puts(path);
    con_puts(" for create/append access\r\n");
}

bool write_notice(int16_t user_number, const char *text)
{
    // The user number names the file as unsigned 16 bits: -1 is 65535.MSG.
    unsigned number = static_cast<uint16_t>(user_number);
    char path[kPathSize];
    int n = std::snprintf(path, sizeof path, kMessageFileFormat, g_data_dir, number);

    // A path that does not fit in 255 characters is never cut (a shorter one
    // would name another user's file): it fails as an open would.
    if (g_data_dir_too_long || n < 0 || n >= static_cast<int>(sizeof path)) {
        const std::string full = full_message_path(number);
        report_open_error(full.c_str());
        record_line("notice %s NOT written: %s cannot be opened", record_quote(text).c_str(),
                    record_quote(full.c_str()).c_str());
        ++g_notices_not_written;
        return false;
    }

    int handle = dos::open_append(path);
    if (handle < 0) {
        report_open_error(path);
        record_line("notice %s NOT written: %s cannot be opened", record_quote(text).c_str(),
                    record_quote(path).c_str());
        ++g_notices_not_written;
        return false;
    }
    // One write call for the whole notice, so that another program appending
    // to the same file cannot land inside it.
    size_t len = std::strlen(text);
    long written = dos::write(handle, text, len);
    dos::close(handle);
    if (written != static_cast<long>(len)) {
        con_printf("\aError writing %u bytes to %s\r\n", static_cast<unsigned>(len), path);
        record_line("notice %s NOT written whole: %ld of %u bytes to %s", record_quote(text).c_str(),
                    written, static_cast<unsigned>(len), record_quote(path).c_str());
        ++g_notices_not_written;
        return false;
    }
    record_line("notice %s written to %s", record_quote(text).c_str(), record_quote(path).c_str());
    return true;
}

void post_notice(int16_t user_number, const char *catalogue_text)
{
    char stamp[kTimestampSize];
    notice_timestamp(stamp);
    char text[kPathSize];
    // The failed notice has no placeholder; the extra argument is unused.
    std::snprintf(text, sizeof text, catalogue_text, stamp);
    write_notice(user_number, text);
}
