// The yielding delay against a machine of the test's own: a tick count that
// moves when the test says, a processor class the test picks, a multitasker
// whose pauses are counted, and hooks that record what was installed.
#include "qhour/yield_delay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dos/ticks.h"

namespace {

struct FakeMachine {
    uint32_t ticks = 1000;            // the BIOS count
    uint16_t flags = 0x4002;          // an 80386 or later
    bool multitasker = true;
    std::vector<uint32_t> readings;   // if set: read in turn (the last repeats), pauses move nothing
    size_t next_reading = 0;
    int reads_per_tick = 0;           // without a multitasker: the count moves every n readings
    int break_at_pause = 0;           // Ctrl-Break arrives during this pause (1-based)
    bool sleeps_to_wake = false;      // the pause lasts until the tick it is told
    uint32_t wakes_late = 0;          // ... and that many ticks more (a busy machine)
    std::vector<std::pair<uint32_t, uint32_t>> told;   // each pause's last and wake tick
    int tick_changes = 0;
    int pauses = 0;
    int reads = 0;
    std::string log;                  // R read, P pause, B+/B- and T+/T- hooks in and out
    dos::HookHandler break_handler = nullptr;
    dos::HookHandler tick_handler = nullptr;

    // The timer for the interrupt countdown: ticks given at once when the
    // hook goes in, then one more from another thread a little later, after
    // `final_given` is set. A delay that ends before then ended too early.
    int countdown_ticks_at_once = 0;
    bool break_in_countdown = false;
    std::atomic<bool> final_given{false};
    bool ended_after_final = false;
    std::thread timer;

    void advance()
    {
        ticks = (ticks + 1) % dos::kTicksPerDay;
        ++tick_changes;
    }
    void runaway()
    {
        ADD_FAILURE() << "the delay does not end";
        if (break_handler)
            break_handler();
    }
};

FakeMachine &machine(void *ctx)
{
    return *static_cast<FakeMachine *>(ctx);
}

uint32_t fake_read_ticks(void *ctx)
{
    FakeMachine &m = machine(ctx);
    m.log += 'R';
    if (++m.reads > 100000)
        m.runaway();
    if (!m.readings.empty()) {
        size_t i = m.next_reading < m.readings.size() ? m.next_reading++ : m.readings.size() - 1;
        return m.readings[i];
    }
    if (m.reads_per_tick != 0 && m.reads % m.reads_per_tick == 0)
        m.advance();
    return m.ticks;
}

uint16_t fake_probe_flags(void *ctx) { return machine(ctx).flags; }
bool fake_multitasker_present(void *ctx) { return machine(ctx).multitasker; }

// The multitasker gives the processor back at the next tick, or, where the
// test asks, at the tick the delay told it (midnight for kTicksPerDay).
void fake_multitasker_pause(void *ctx, uint32_t last, uint32_t wake)
{
    FakeMachine &m = machine(ctx);
    m.log += 'P';
    ++m.pauses;
    m.told.emplace_back(last, wake);
    if (m.pauses == m.break_at_pause && m.break_handler)
        m.break_handler();
    if (m.pauses > 100000)
        m.runaway();
    if (!m.readings.empty())
        return;
    if (!m.sleeps_to_wake) {
        m.advance();
        return;
    }
    for (uint32_t target = wake + m.wakes_late; m.ticks != target % dos::kTicksPerDay;)
        m.advance();
}

bool fake_break_install(void *ctx, dos::HookHandler handler)
{
    FakeMachine &m = machine(ctx);
    EXPECT_EQ(m.break_handler, nullptr);
    m.log += "B+";
    m.break_handler = handler;
    return true;
}

void fake_break_restore(void *ctx)
{
    FakeMachine &m = machine(ctx);
    m.log += "B-";
    m.break_handler = nullptr;
}

bool fake_tick_install(void *ctx, dos::HookHandler handler)
{
    FakeMachine &m = machine(ctx);
    EXPECT_EQ(m.tick_handler, nullptr);
    m.log += "T+";
    m.tick_handler = handler;
    if (m.break_in_countdown) {
        m.break_handler();
        return true;
    }
    for (int i = 0; i < m.countdown_ticks_at_once; ++i)
        handler();
    m.timer = std::thread([&m, handler] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        m.final_given = true;
        handler();
    });
    return true;
}

void fake_tick_restore(void *ctx)
{
    FakeMachine &m = machine(ctx);
    m.log += "T-";
    m.ended_after_final = m.final_given;
    if (m.timer.joinable())
        m.timer.join();
    m.tick_handler = nullptr;
}

DelayServices services(FakeMachine &m)
{
    return DelayServices{fake_read_ticks,    fake_probe_flags,   fake_multitasker_present,
                         fake_multitasker_pause, fake_break_install, fake_break_restore,
                         fake_tick_install,  fake_tick_restore,  &m};
}

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(DelayTickCount, FromMilliseconds)
{
    struct Case {
        uint16_t ms, ticks;
    } cases[] = {
        {0, 0},       {10, 0},      {11, 0},      {64, 0},      {65, 1},      {120, 2},
        {1000, 18},   {30000, 545}, {30001, 545}, {65535, 545},
    };
    for (const Case &c : cases)
        EXPECT_EQ(delay_tick_count(c.ms), c.ticks) << c.ms << " ms";
}

// With the multitasker each pause lasts until the next tick: the delay ends
// on the (count + 1)-th tick change, having paused before every reading but
// the first, which only sets the starting point.
TEST(TickPolling, EndsOnTheTickAfterTheCount)
{
    struct Case {
        uint16_t ms;
        int changes;
    } cases[] = {{0, 1}, {10, 1}, {64, 1}, {65, 2}, {1000, 19}, {65535, 546}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        FakeMachine m;
        yield_delay(services(m), c.ms);
        EXPECT_EQ(m.tick_changes, c.changes);
        EXPECT_EQ(m.log, "B+R" + repeat("PR", c.changes) + "B-");
    }
}

// Each pause is told the tick the delay waits for. A multitasker that gives
// the processor back at every tick is told the same tick again and again; one
// that sleeps through to it is asked once per delay, and at most 63 ticks
// ahead, so that a long delay is never taken for an advance of 127.
TEST(TickPolling, PauseIsToldTheAwaitedTick)
{
    using Told = std::vector<std::pair<uint32_t, uint32_t>>;
    FakeMachine each_tick;
    yield_delay(services(each_tick), 65);
    EXPECT_EQ(each_tick.told, (Told{{1000, 1002}, {1001, 1002}}));

    struct Case {
        uint16_t ms;
        int changes;
        const char *log;
        Told told;
    } cases[] = {
        {0, 1, "B+RPRB-", {{1000, 1001}}},
        {1000, 19, "B+RPRB-", {{1000, 1019}}},
        {65535, 546, "B+RPRPRPRPRPRPRPRPRPRB-",
         {{1000, 1063}, {1063, 1126}, {1126, 1189}, {1189, 1252}, {1252, 1315},
          {1315, 1378}, {1378, 1441}, {1441, 1504}, {1504, 1546}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        FakeMachine m;
        m.sleeps_to_wake = true;
        yield_delay(services(m), c.ms);
        EXPECT_EQ(m.tick_changes, c.changes);
        EXPECT_EQ(m.log, c.log);
        EXPECT_EQ(m.told, c.told);
    }
}

// A pause that wakes late (a busy machine) adds the late ticks to its
// advance: up to 63 late the advance stays below 127 and is counted; 64 late
// make it 127, which ends the delay as a held-up program does.
TEST(TickPolling, LateWakeUpIsCountedUpToTheLargeAdvance)
{
    struct Case {
        uint32_t late;
        int changes, pauses;
    } cases[] = {{0, 546, 9}, {3, 549, 9}, {63, 609, 5}, {64, 127, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.late);
        FakeMachine m;
        m.sleeps_to_wake = true;
        m.wakes_late = c.late;
        yield_delay(services(m), 65535);
        EXPECT_EQ(m.tick_changes, c.changes);
        EXPECT_EQ(m.pauses, c.pauses);
    }
}

// Before midnight the pause is told the day's last count, then midnight
// itself: the ticks up to midnight are counted, the wrap is not, and the delay
// lasts as long as with a pause at every tick (20 changes, as below).
TEST(TickPolling, PauseThroughMidnight)
{
    using Told = std::vector<std::pair<uint32_t, uint32_t>>;
    FakeMachine m;
    m.sleeps_to_wake = true;
    m.ticks = dos::kTicksPerDay - 5;
    yield_delay(services(m), 1000);
    EXPECT_EQ(m.tick_changes, 20);
    EXPECT_EQ(m.log, "B+RPRPRRPRB-");
    EXPECT_EQ(m.told, (Told{{1573035, 1573039}, {1573039, 1573040}, {0, 15}}));
}

TEST(TickPolling, NoPauseWithoutMultitasker)
{
    FakeMachine m;
    m.multitasker = false;
    m.reads_per_tick = 3;
    yield_delay(services(m), 1000);
    EXPECT_EQ(m.pauses, 0);
    EXPECT_EQ(m.tick_changes, 19);
    EXPECT_EQ(m.log.find('P'), std::string::npos);
}

// An advance of 126 ticks between two readings is counted; one of 127 or
// more ends the delay at once, however many ticks are still to come.
TEST(TickPolling, LargeAdvanceEndsTheDelay)
{
    struct Case {
        std::vector<uint32_t> readings;
        int reads;
    } cases[] = {
        {{5000, 5126, 5252, 5378, 5504, 5630}, 6},   // 126 x 5 = 630 > 545
        {{5000, 5127}, 2},
        {{5000, 5001, 6000}, 3},
    };
    for (const Case &c : cases) {
        FakeMachine m;
        m.readings = c.readings;
        yield_delay(services(m), 30000);
        EXPECT_EQ(m.reads, c.reads) << c.readings[1];
    }
}

// At midnight the count starts again from 0: the reading that is smaller is
// not counted and a fresh one becomes the starting point, so the delay gets
// about one tick longer.
TEST(TickPolling, MidnightIsNotCounted)
{
    FakeMachine m;
    m.ticks = dos::kTicksPerDay - 1;
    yield_delay(services(m), 0);
    EXPECT_EQ(m.tick_changes, 2);
    EXPECT_EQ(m.log, "B+RPRRPRB-");

    FakeMachine n;
    n.ticks = dos::kTicksPerDay - 5;
    yield_delay(services(n), 1000);
    EXPECT_EQ(n.tick_changes, 20);
}

// Ctrl-Break during a pause ends the delay at the loop's next check; the
// next delay starts with the flag clear.
TEST(TickPolling, BreakEndsTheDelay)
{
    FakeMachine m;
    m.break_at_pause = 3;
    yield_delay(services(m), 1000);
    EXPECT_EQ(m.log, "B+RPRPRPRB-");

    m.log.clear();
    m.tick_changes = 0;
    m.break_at_pause = 0;
    yield_delay(services(m), 1000);
    EXPECT_EQ(m.tick_changes, 19);
}

// The 8086 class and the 80286 count the ticks down in the timer-tick
// handler: the count is the ticks to wait for less one, read as signed.
TEST(InterruptCountdown, EndsOnTheTickAfterTheCount)
{
    for (uint16_t flags : {uint16_t(0xF002), uint16_t(0x0002)}) {
        for (uint16_t ms : {0, 65, 1000, 65535}) {
            SCOPED_TRACE(std::to_string(flags) + " flags, " + std::to_string(ms) + " ms");
            FakeMachine m;
            m.flags = flags;
            m.countdown_ticks_at_once = delay_tick_count(ms);
            yield_delay(services(m), ms);
            EXPECT_TRUE(m.ended_after_final) << "ended before the last tick";
            EXPECT_EQ(m.log, "B+T+T-B-") << "no reading, no pause, hooks out again";
        }
    }
}

TEST(InterruptCountdown, BreakEndsTheDelay)
{
    for (uint16_t flags : {uint16_t(0xF002), uint16_t(0x0002)}) {
        FakeMachine m;
        m.flags = flags;
        m.break_in_countdown = true;
        yield_delay(services(m), 30000);
        EXPECT_EQ(m.log, "B+T+T-B-");
    }
}

} // namespace
