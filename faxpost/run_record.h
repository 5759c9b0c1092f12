// The run record: when FAXPOST_LOG names a file, every run appends whole
// lines to it saying what it did (its command line and node folder, each
// request, each program started and its result, each notice, the purge and
// the status). The screen is never touched by it: a record that cannot be
// written is simply not written.
#pragma once
#include <cstdint>
#include <string>

// record_begin: takes FAXPOST_LOG from the environment (unset or empty: no
// record) and writes the start line with the command line and the current
// directory.
void record_begin(int argc, char **argv);

// record_line: one line of the record, formatted by printf rules. Each line
// is prefixed with the local date and time and the process number, so that
// the lines of runs of several nodes appending to one file can be told
// apart, and is handed to the system in one write, so that they never mix
// within a line. Nothing happens when there is no record.
void record_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// record_quote: a text as the record shows it: in double quotes, with
// control bytes, '"' and bytes 0x7F and up as \xNN, so that a caller's field
// can never start a line of its own or pass for another field.
std::string record_quote(const char *text);

// record_launch: a program started (or not) by a sender: its program path,
// argument string and launch result in words.
void record_launch(const char *program_path, const char *args, int16_t result);

// record_active: whether this run keeps a record.
bool record_active();
