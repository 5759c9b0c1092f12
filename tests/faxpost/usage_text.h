// FAXPOST's usage screen as the tests expect it, byte for byte: written out
// here on its own, so that a change to the program's text shows as a failure.
#pragma once

// The title line, without its line ends.
inline constexpr char kFaxpostTitle[] = "Velmar FAX Callout Utility - sends queued BBS faxes";

// Everything the usage screen shows after "\r\n" and the title.
inline constexpr char kFaxpostUsage[] =
    "\r\n\r\nUsage  : FAXPOST (FAX Program Path) [/options]"
    "\r\nOptions:\r\n"
    "\r\n/A[TTEMPTS]=x  Where x is the number of times to attempt to send a fax"
    "\r\n               <default=10>"
    "\r\n/T[YPE]=x      Where x is the type of FAX program you're using: \r\n"
    "               0 = ZFAX v2.xx          1 = ZFAX v3.xx\r\n"
    "               2 = BitFax              3 = QuickLink II\r\n"
    "               4 = The Complete PC FAX 5 = FaxTalk Plus\r\n"
    "               6 = MultiExpressFAX     7 = BGFAX v1.3x\r\n\r\n";

// What "--help" shows after the usage screen on POSIX systems.
inline constexpr char kFaxpostSystemHelp[] =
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
