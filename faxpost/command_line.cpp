// The command line of FAXPOST: usage screen, data directory and argument scan.
#include "faxpost/command_line.h"

#include <cstdio>
#include <cstring>

#include "shared/console.h"
#include "shared/decimal.h"

const char kTitle[] = "\r\nVelmar FAX Callout Utility - sends queued BBS faxes";
const char kDataDirFormat[] = "%s\\..\\DATA\\";

bool is_usage_request(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], "/?") == 0;
}

int show_usage()
{
    static const char *const kLastText =
        "               6 = MultiExpressFAX     7 = BGFAX v1.3x\r\n\r\n";

    con_clear();
    con_puts(kTitle);
    con_puts("\r\n\r\nUsage  : FAXPOST (FAX Program Path) [/options]");
    con_puts("\r\nOptions:\r\n");
    con_puts("\r\n/A[TTEMPTS]=x  Where x is the number of times to attempt to send a fax");
    con_puts("\r\n               <default=10>");
    con_puts("\r\n/T[YPE]=x      Where x is the type of FAX program you're using: \r\n");
    con_puts("               0 = ZFAX v2.xx          1 = ZFAX v3.xx\r\n");
    con_puts("               2 = BitFax              3 = QuickLink II\r\n");
    con_puts("               4 = The Complete PC FAX 5 = FaxTalk Plus\r\n");
    con_puts(kLastText);
    // The status of this ending is what the program has always given: the
    // count of characters of the last text printed.
    return static_cast<int>(std::strlen(kLastText));
}

void set_data_dir(const char *sbbsctrl)
{
    // An unset SBBSCTRL reads "(null)", as the DOS C library prints a null
    // string; the notices then land below that relative path, or fail.
    int n = std::snprintf(g_data_dir, sizeof g_data_dir, kDataDirFormat,
                          sbbsctrl ? sbbsctrl : "(null)");
    g_data_dir_too_long = n < 0 || n >= static_cast<int>(sizeof g_data_dir);
    if (g_data_dir_too_long)
        g_data_dir[0] = '\0';
}

int16_t option_value(const char *arg)
{
    const char *eq = std::strchr(arg, '=');
    return eq ? read_decimal16(eq + 1) : 0;
}

void add_trailing_backslash(char *dir)
{
    size_t len = std::strlen(dir);
    if (len == 0 || dir[len - 1] != '\\') {
        dir[len] = '\\';
        dir[len + 1] = '\0';
    }
}

// Copies a directory argument with its backslash, when both fit in 255
// characters.
static bool take_directory(char *fax_dir, const char *arg)
{
    size_t len = std::strlen(arg);
    size_t needed = len + ((len == 0 || arg[len - 1] != '\\') ? 1 : 0);
    if (needed > kPathSize - 1)
        return false;
    std::memcpy(fax_dir, arg, len + 1);
    add_trailing_backslash(fax_dir);
    return true;
}

bool scan_arguments(RunState &run, int argc, char **argv)
{
    bool dir_fits = true;
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        if (std::strchr(arg, '/') == nullptr) {
            // The last directory argument wins; one that does not fit is
            // remembered so that the run is refused unless a later one fits.
            dir_fits = take_directory(run.fax_dir, arg);
            continue;
        }
        for (char *p = arg; *p; ++p)
            if (*p >= 'a' && *p <= 'z')
                *p = static_cast<char>(*p - 'a' + 'A');
        // Both keywords are tested on their own, and both take the value after
        // the first '=' of the whole argument: "/T=3/A=5" sets 3 and 3.
        if (std::strstr(arg, "/TYPE=") || std::strstr(arg, "/T="))
            run.fax_type = option_value(arg);
        if (std::strstr(arg, "/ATTEMPTS=") || std::strstr(arg, "/A="))
            run.attempt_limit = option_value(arg);
    }
    if (!dir_fits)
        return false;
    add_trailing_backslash(run.fax_dir);
    return true;
}
