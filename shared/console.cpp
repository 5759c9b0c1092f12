// Console output for both programs, on top of the platform's console.
#include "shared/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dos/console.h"

void con_puts(const char *text) { dos::console_write(text, std::strlen(text)); }

void con_printf(const char *fmt, ...)
{
    // Every text the programs format fits easily; a longer one is cut rather
    // than written past the buffer.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    dos::console_write(buf, len);
}

void con_flush() { dos::console_flush(); }

void con_clear() { dos::console_clear(); }
