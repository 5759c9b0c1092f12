// The yielding delay: a pause of the given milliseconds counted in BIOS timer
// ticks, cut short by Ctrl-Break, that gives the processor to the multitasker
// while it waits. Everything it needs from the machine comes through
// DelayServices, so that tests can drive it with a tick source of their own.
#pragma once
#include <cstdint>

#include "dos/hooks.h"

struct DelayServices {
    uint32_t (*read_ticks)(void *ctx);            // BIOS tick count, one reading
    uint16_t (*probe_flags)(void *ctx);           // flags word read back after 4000h
    bool (*multitasker_present)(void *ctx);       // DESQview check
    // DESQview pause: at the latest until tick WAKE begins; LAST is the
    // reading just taken
    void (*multitasker_pause)(void *ctx, uint32_t last, uint32_t wake);
    bool (*break_hook_install)(void *ctx, dos::HookHandler handler);
    void (*break_hook_restore)(void *ctx);
    bool (*tick_hook_install)(void *ctx, dos::HookHandler handler);
    void (*tick_hook_restore)(void *ctx);
    void *ctx;                                    // handed to every call
};

// delay_tick_count: the tick count for a delay of MS milliseconds: at most
// 30000 ms, less 10, in 55 ms ticks. The delay ends on the (count + 1)-th
// tick change.
uint16_t delay_tick_count(uint16_t ms);

// yield_delay: waits about MS milliseconds, or until Ctrl-Break. The
// Ctrl-Break and timer-tick hooks are installed for this call only; both are
// back with their previous owners when it returns.
void yield_delay(const DelayServices &svc, uint16_t ms);
