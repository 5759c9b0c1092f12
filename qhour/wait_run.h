// The wait run: QHOUR's whole program but for the pause between two clock
// updates. It shows the usage screen, or waits for the next quarter hour (or
// a number of minutes) with a live clock, stores its finishing time in
// QHOUR.TIM and returns the error level. The clock, the console and the
// delay come through WaitServices so that tests can run a wait in
// milliseconds.
#pragma once
#include <cstdint>

#include "dos/clock.h"

struct WaitServices {
    // current full-width time stamp, a fresh reading of the clock; LOCAL,
    // when given, gets the local date and time of that same reading
    int64_t (*now)(void *ctx, dos::DateTime *local);
    // a time near now, only to place QHOUR.TIM's 32-bit stamp in its era;
    // not one of the wait's readings
    int64_t (*era)(void *ctx);
    void (*clear)(void *ctx);                    // clear the screen, cursor top left
    void (*show)(void *ctx, const char *text);   // write a text and show it at once
    void (*delay)(void *ctx, uint16_t ms);       // the yielding delay
    void *ctx;                                   // handed to every call
};

// The exit status after the usage screen: it was asked for, so nothing failed.
constexpr int kUsageStatus = 0;

// The line "qhour --version" shows: the program, the package and the version.
extern const char kQhourVersionLine[];

// wait_run: one run of QHOUR with its command line. Returns the exit status:
// kUsageStatus after the usage screen ("/?" or "--help") or the
// version line ("--version"), else the error level 10 * hour +
// minute / 6 of the last clock reading shown (0 to 239).
int wait_run(int argc, const char *const argv[], const WaitServices &svc);

// error_level: 10 * hour + minute / 6.
int error_level(int hour, int minute);
