// The yielding delay. On an 8086-class processor or an 80286 a timer-tick
// handler counts the ticks down while the delay spins; on an 80386 or later
// the delay polls the BIOS tick count, giving the processor to the
// multitasker before every reading, at the latest until the tick it waits
// for. A Ctrl-Break handler sets the break flag, which ends either method at
// its next look.
#include "qhour/yield_delay.h"

#include <atomic>

#include "dos/cpu.h"
#include "dos/ticks.h"

namespace {

// Shared with the two handlers, which run in interrupt (signal) context and
// touch nothing else.
std::atomic<int16_t> g_tick_count{0};   // tick changes to wait for, less one
std::atomic<uint8_t> g_break_flag{0};   // FFh once Ctrl-Break was pressed

static_assert(std::atomic<int16_t>::is_always_lock_free, "handlers need lock-free atomics");
static_assert(std::atomic<uint8_t>::is_always_lock_free, "handlers need lock-free atomics");

void on_break()
{
    g_break_flag.store(0xFF);
}

void on_tick()
{
    g_tick_count.fetch_sub(1);
}

// An advance this large (about seven seconds) means the program was held up
// or the clock was put forward: the wait is over.
constexpr uint32_t kLargeAdvance = 127;

// The most ticks one pause may sleep through. Half the large advance: a
// pause that wakes late (a busy machine) still leaves its advance well below
// it, so a long delay is not taken for a held-up program.
constexpr uint32_t kLongestPause = 63;

// wake_tick: the tick at which the loop next has something to decide: the
// one that makes the ticks counted exceed the tick count, no more than
// kLongestPause ahead. Before midnight the day's last count is read first,
// so that the ticks up to it are counted as one by one; from there the pause
// lasts until midnight, where the count starts again.
uint32_t wake_tick(uint32_t last, uint16_t counted, uint16_t wanted)
{
    constexpr uint32_t kLastCount = dos::kTicksPerDay - 1;
    if (last >= kLastCount)
        return dos::kTicksPerDay;
    uint32_t ahead = uint32_t(wanted) - counted + 1;
    if (ahead > kLongestPause)
        ahead = kLongestPause;
    uint32_t wake = last + ahead;
    return wake < kLastCount ? wake : kLastCount;
}

void interrupt_countdown(const DelayServices &svc)
{
    if (!svc.tick_hook_install(svc.ctx, on_tick))
        return;
    // No yield here: the processors that come this way have no multitasker
    // worth the name. The loop ends on the tick that takes the count below 0.
    while (g_break_flag.load() == 0 && g_tick_count.load() >= 0) {
    }
    svc.tick_hook_restore(svc.ctx);
}

void tick_polling(const DelayServices &svc)
{
    bool multitasker = svc.multitasker_present(svc.ctx);
    uint16_t counted = 0;
    uint32_t last = svc.read_ticks(svc.ctx);
    uint16_t wanted = static_cast<uint16_t>(g_tick_count.load());
    for (;;) {
        if (g_break_flag.load() != 0)
            return;
        if (multitasker)
            svc.multitasker_pause(svc.ctx, last, wake_tick(last, counted, wanted));
        uint32_t reading = svc.read_ticks(svc.ctx);
        if (reading == last)
            continue;
        if (reading < last) {
            // The count started again at midnight: begin afresh, counting
            // nothing for the tick that wrapped.
            last = svc.read_ticks(svc.ctx);
            continue;
        }
        uint32_t advance = reading - last;
        last = reading;
        if (advance >= kLargeAdvance)
            return;
        counted = static_cast<uint16_t>(counted + advance);
        if (counted > wanted)
            return;
    }
}

} // namespace

uint16_t delay_tick_count(uint16_t ms)
{
    int32_t wait = ms > 30000 ? 30000 : ms;
    wait -= 10;
    if (wait < 0)
        wait = 0;
    return static_cast<uint16_t>(wait / 55);
}

void yield_delay(const DelayServices &svc, uint16_t ms)
{
    g_break_flag.store(0);
    bool break_hooked = svc.break_hook_install(svc.ctx, on_break);
    g_tick_count.store(static_cast<int16_t>(delay_tick_count(ms)));

    if (dos::cpu_class_from_flags(svc.probe_flags(svc.ctx)) == dos::CpuClass::i80386)
        tick_polling(svc);
    else
        interrupt_countdown(svc);

    if (break_hooked)
        svc.break_hook_restore(svc.ctx);
}
