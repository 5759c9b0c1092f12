// QHOUR's usage screen as the tests expect it, byte for byte: written out
// here on its own, so that a change to the program's text shows as a failure.
#pragma once

// The title line, without its line ends.
inline constexpr char kQhourTitle[] =
    "Velmar Wait  - holds a batch file until the quarter hour";

// Everything the usage screen shows after "\r\n" and the title.
inline constexpr char kQhourUsage[] =
    "\r\nUsage: QHOUR [xx]\r\n"
    "\r\nIf xx is specified, QHOUR will exit after waiting xx minutes.\r\n"
    "\r\nExits every 15 minutes on the quarter hour, or will exit immediately\r\n"
    "if more than 15 minutes has passed since it was last run.\r\n"
    "\r\nReturns an error level based on time, the first one or two digits of\r\n"
    "the error level reflects the hour, the last digit reflects the minutes\r\n"
    "in tenths of an hour.\r\n\r\n"
    "i.e. if the program were to exit at 02:30, an error level of 25 would be\r\n"
    "returned, if at 17:00, an error level of 170 would be returned.\r\n"
    "\r\nNOTE: This program WILL give up desqview timeslices.\r\n";

// What "--help" shows after the usage screen on POSIX systems.
inline constexpr char kQhourSystemHelp[] =
    "\nOn this system:\n"
    "  qhour keeps QHOUR.TIM in the folder it runs in: run it in the node's\n"
    "  folder. Ctrl-C (SIGINT) ends a wait as the system ends it, with no\n"
    "  error level (a shell sees 130), which a loop must not take for one.\n"
    "  TZ: leave it unset where the machine's time zone is set; set it only to\n"
    "  match a DOS node that shares QHOUR.TIM, and then with its rules\n"
    "  (CET-1CEST,M3.5.0,M10.5.0/3).\n"
    "  A node's loop around qhour and faxpost: examples/scripts/qhour-loop.sh\n"
    "  in the documentation folder (/usr/share/doc/velmar-bbs-tools/).\n"
    "  More: man qhour.\n";
