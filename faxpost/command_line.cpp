// The command line of FAXPOST: usage screen, data directory and argument scan.
#include "faxpost/command_line.h"

#include <cstdio>
#include <cstring>

#include "faxpost/packages.h"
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
    con_clear();
    con_puts(kTitle);
    con_puts("\r\n\r\nUsage  : FAXPOST (FAX Program Path) [/options]");
    con_puts("\r\nOptions:\r\n");
    con_puts("\r\n/A[TTEMPTS]=x  Where x is the number of times to attempt to send a fax");
    con_puts("\r\n               <default=10>");
    con_puts("\r\n/T[YPE]=x      Where x is the type of FAX program you're using: \r\n");
    // The packages two to a line, in columns of 20; the last line ends the
    // screen with an empty line.
    char line[96] = "";
    for (int type = 0; type < kPackageCount; type += 2) {
        std::snprintf(line, sizeof line, "               %d = %-20s%d = %s\r\n%s", type,
                      kPackages[type].name, type + 1, kPackages[type + 1].name,
                      type + 2 < kPackageCount ? "" : "\r\n");
        con_puts(line);
    }
    // The status of this ending is what the program has always given: the
    // count of characters of the last text printed.
    return static_cast<int>(std::strlen(line));
}

// What "--help" adds after the usage screen on this system.
#ifdef _WIN32
static const char kSystemHelp[] = "";
#else
static const char kSystemHelp[] =
    "On this system:\n"
    "  Write the fax program directory with backslashes, in single quotes\n"
    "  ('\\usr\\share\\velmar-bbs-tools\\adapters\\zfax'): every argument holding\n"
    "  a '/' is an option, so /usr/share/... would be ignored.\n"
    "  faxpost --check DIRECTORY [/options]\n"
    "      reports what a run with these arguments would do and changes\n"
    "      nothing; status 1 when a run would lose a fax or a notice or not\n"
    "      do as its command line asks, 0 when nothing of that kind was found.\n"
    "  faxpost --outcomes\n"
    "      tells the callers how the faxes queued by earlier runs ended.\n"
    "  SBBSCTRL        the host's control directory: notices go to the\n"
    "                  DATA\\MSGS\\ folder beside it.\n"
    "  FAXPOST_LOG     a file each run appends its record to.\n"
    "  FAXPOST_STATUS  \"outcome\": exit 0 when a run did all it was asked, 2 to 4\n"
    "                  when not, in place of the purge count (units, cron).\n"
    "  The adapters that send through HylaFAX: share/velmar-bbs-tools/adapters/\n"
    "  under the install prefix (/usr/share/... from the Debian package), one\n"
    "  folder per type; their settings: FAX_SEND_COMMAND, FAX_CONVERT_COMMAND,\n"
    "  FAXSERVER, FAX_DOCUMENT_DIRS, FAX_ADAPTER_LOG.\n"
    "  More: man faxpost.\n";
#endif

void show_help()
{
    show_usage();
    con_puts(kSystemHelp);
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

ArgumentScan scan_argument(char *arg)
{
    ArgumentScan scan{};
    scan.option = std::strchr(arg, '/') != nullptr;
    if (!scan.option)
        return scan;
    for (char *p = arg; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    // Both keywords are tested on their own, and both take the value after
    // the first '=' of the whole argument: "/T=3/A=5" sets 3 and 3.
    scan.sets_type = std::strstr(arg, "/TYPE=") || std::strstr(arg, "/T=");
    scan.sets_attempts = std::strstr(arg, "/ATTEMPTS=") || std::strstr(arg, "/A=");
    scan.value = option_value(arg);
    return scan;
}

bool scan_arguments(RunState &run, int argc, char **argv)
{
    bool dir_fits = true;
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        const ArgumentScan scan = scan_argument(arg);
        if (!scan.option) {
            // The last directory argument wins; one that does not fit is
            // remembered so that the run is refused unless a later one fits.
            dir_fits = take_directory(run.fax_dir, arg);
            continue;
        }
        if (scan.sets_type)
            run.fax_type = scan.value;
        if (scan.sets_attempts)
            run.attempt_limit = scan.value;
    }
    if (!dir_fits)
        return false;
    add_trailing_backslash(run.fax_dir);
    return true;
}
