// Console output for both programs: texts, formatted texts and clearing.
#pragma once
#include <cstddef>

// con_puts: a NUL-terminated text, bytes unchanged, no line end added.
void con_puts(const char *text);

// con_printf: a formatted text (printf rules).
void con_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// con_flush: the text written so far is shown.
void con_flush();

// con_clear: clears the screen (only when the output is a terminal).
void con_clear();
