// Wiring the wait run and the yielding delay to the DOS layer.
#include "qhour/dos_services.h"

#include "dos/cpu.h"
#include "dos/hooks.h"
#include "dos/multitasker.h"
#include "dos/ticks.h"
#include "shared/console.h"
#include "shared/timestamp.h"

namespace {

uint32_t real_read_ticks(void *) { return dos::read_ticks(); }
uint16_t real_probe_flags(void *) { return dos::cpu_probe_flags(); }
bool real_multitasker_present(void *) { return dos::multitasker_present(); }
void real_multitasker_pause(void *, uint32_t last, uint32_t wake)
{
    dos::multitasker_pause_until(last, wake);
}
bool real_break_install(void *, dos::HookHandler h) { return dos::break_hook_install(h); }
void real_break_restore(void *) { dos::break_hook_restore(); }
bool real_tick_install(void *, dos::HookHandler h) { return dos::tick_hook_install(h); }
void real_tick_restore(void *) { dos::tick_hook_restore(); }

int64_t real_now(void *, dos::DateTime *local) { return timestamp_now_wide(local); }
int64_t real_era(void *) { return timestamp_now_wide(); }
void real_clear(void *) { con_clear(); }

// QHOUR's texts are shown at once: the clock line has no line feed, and a
// batch file's screen must not lag behind.
void real_show(void *, const char *text)
{
    con_puts(text);
    con_flush();
}

void real_delay(void *, uint16_t ms) { yield_delay(dos_delay_services(), ms); }

const DelayServices kDelayServices = {
    real_read_ticks,    real_probe_flags,   real_multitasker_present, real_multitasker_pause,
    real_break_install, real_break_restore, real_tick_install,        real_tick_restore,
    nullptr,
};

const WaitServices kWaitServices = {real_now, real_era, real_clear, real_show, real_delay, nullptr};

} // namespace

const DelayServices &dos_delay_services()
{
    return kDelayServices;
}

const WaitServices &dos_wait_services()
{
    return kWaitServices;
}
