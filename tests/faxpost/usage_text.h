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
