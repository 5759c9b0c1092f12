// The command line of FAXPOST: the usage screen, the data directory taken
// from the host BBS's SBBSCTRL, and the scan of the arguments into the run
// settings. Nothing here reads or writes a file.
#pragma once
#include <cstdint>

#include "faxpost/run_state.h"

// The program's name and our own notice, as the usage screen and the banner
// both begin: "\r\nVelmar FAX Callout Utility - ...", with no line end.
extern const char kTitle[];

// The data directory beside the host's control directory.
extern const char kDataDirFormat[]; // "%s\\..\\DATA\\"

// is_usage_request: the first argument is exactly "/?" (only the first one
// counts, and no arguments at all is no request).
bool is_usage_request(int argc, char **argv);

// show_usage: clears the screen and prints the ten texts of the usage screen.
// Returns the exit status of that ending: the length of the last text (58).
int show_usage();

// show_help: the usage screen, then what a sysop needs to know on this
// system (the set-up check, the settings, the adapters, the manual page).
void show_help();

// set_data_dir: g_data_dir from the value of SBBSCTRL (null when unset, which
// reads "(null)"). A value too long for the 256 bytes is never cut: the text
// is left empty and g_data_dir_too_long set, so every notice fails to open.
void set_data_dir(const char *sbbsctrl);

// option_value: the value of an option argument, read by the decimal rule
// from the byte after the first '=' of the whole argument (0 when none).
int16_t option_value(const char *arg);

// add_trailing_backslash: the trailing-backslash rule. The text must have room
// for one more byte (its length is below kPathSize - 1 when it needs one).
void add_trailing_backslash(char *dir);

// ArgumentScan: how the scan takes one argument.
struct ArgumentScan {
    bool option;          // it holds a '/': an option, never the directory
    bool sets_type;       // it holds "/TYPE=" or "/T=" (once upper-cased)
    bool sets_attempts;   // it holds "/ATTEMPTS=" or "/A="
    int16_t value;        // the option value, as option_value reads it
};

// scan_argument: one argument as the scan takes it; an option argument is
// upper-cased in place first. The run and the set-up check both read the
// command line through it.
ArgumentScan scan_argument(char *arg);

// scan_arguments: the argument scan from argv[1] to the last, then the
// trailing-backslash rule once more. Option arguments are upper-cased in
// place. Returns false when the fax program directory that wins (the last
// directory argument) does not fit its 256 bytes with its backslash; a
// shortened directory could name another program, so it is never cut.
bool scan_arguments(RunState &run, int argc, char **argv);
