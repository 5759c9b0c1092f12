// The console: bytes to standard output, unchanged, and clearing the screen.
#pragma once
#include <cstddef>

namespace dos {

// console_start: called once at the start of a program. A reader that goes
// away (a closed pipe, a log reader that ended) never ends the program: its
// output is dropped from then on and the run does its work as usual.
void console_start();

// console_write: the n bytes go to standard output as they are.
void console_write(const char *bytes, size_t n);

// console_flush: everything written so far leaves the program's buffer.
void console_flush();

// console_clear: cursor home and screen cleared when standard output is a
// terminal; nothing at all is written otherwise.
void console_clear();

} // namespace dos
