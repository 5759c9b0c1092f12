// The DOS services under QHOUR on POSIX, for real: the tick count from the
// system clock, the multitasker's pause, the processor class, and the
// Ctrl-Break and timer-tick hooks with real signals.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "dos/cpu.h"
#include "dos/hooks.h"
#include "dos/multitasker.h"
#include "dos/ticks.h"

namespace {

TEST(TickRule, TimeOfDayToTicks)
{
    struct Case {
        uint64_t micros;
        uint32_t ticks;
    } cases[] = {
        {0, 0},
        {54925, 0},                 // a tick is 54925.4 microseconds
        {54926, 1},
        {1000000, 18},
        {3600000000ull, 65543},
        {86399945000ull, 1573039},  // the last ticks of the day all read as 1573039
        {86399999999ull, 1573039},
        {86400000000ull, 1573039},  // out of range: the day's last count
    };
    for (const Case &c : cases)
        EXPECT_EQ(dos::ticks_at_time_of_day(c.micros), c.ticks) << c.micros;
    EXPECT_EQ(dos::kTicksPerDay, 1573040u);
}

TEST(TickRule, TickStartsAgreeWithTheCount)
{
    EXPECT_EQ(dos::tick_start_micros(0), 0u);
    EXPECT_EQ(dos::tick_start_micros(1), 54926u);
    EXPECT_EQ(dos::tick_start_micros(dos::kTicksPerDay), dos::kMicrosPerDay);
    for (uint32_t tick : {1u, 18u, 19u, 65543u, 786520u, 1573039u}) {
        uint64_t start = dos::tick_start_micros(tick);
        EXPECT_EQ(dos::ticks_at_time_of_day(start), tick);
        EXPECT_EQ(dos::ticks_at_time_of_day(start - 1), tick - 1);
    }
}

// How long the pause sleeps: to one microsecond past the start of the tick
// it is told, unless the clock reads before the caller's last reading (set
// back, or past midnight: the rest of the current tick) or already at that
// tick (a microsecond).
TEST(TickRule, PauseSpan)
{
    struct Case {
        const char *what;
        uint64_t now;
        uint32_t last, wake;
        uint64_t span;
    } cases[] = {
        {"nineteen ticks", 54925412, 1000, 1019, 1043573},
        {"next tick", 54925412, 1000, 1001, 54916},
        {"clock set back", 49487687, 1000, 1019, 101},
        {"already there", 55968989, 1000, 1019, 1},
        {"to midnight", 86399799107ull, 1573039, 1573040, 200894},
        {"past midnight", 1000, 1573039, 1573040, 53927},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dos::pause_span_micros(c.now, c.last, c.wake), c.span) << c.what;
}

// With TZ set to UTC, local midnight is UTC midnight: the count follows the
// system clock's time of day.
TEST(ReadTicks, FollowsTheLocalClock)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    for (int i = 0; i < 3; ++i) {
        struct timespec before {}, after {};
        clock_gettime(CLOCK_REALTIME, &before);
        uint32_t ticks = dos::read_ticks();
        clock_gettime(CLOCK_REALTIME, &after);
        auto of_day = [](const timespec &t) {
            return uint64_t(t.tv_sec % 86400) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
        };
        uint32_t low = dos::ticks_at_time_of_day(of_day(before));
        uint32_t high = dos::ticks_at_time_of_day(of_day(after));
        if (high < low)
            continue;   // midnight in between
        EXPECT_LE(low, ticks);
        EXPECT_LE(ticks, high);
    }
}

TEST(CpuClass, FlagsWordRule)
{
    struct Case {
        uint16_t flags;
        dos::CpuClass cls;
    } cases[] = {
        {0xF002, dos::CpuClass::i8086},  {0xFFFF, dos::CpuClass::i8086},
        {0x8000, dos::CpuClass::i8086},  {0x0002, dos::CpuClass::i80286},
        {0x0000, dos::CpuClass::i80286}, {0x3FFF, dos::CpuClass::i80286},
        {0x4002, dos::CpuClass::i80386}, {0x7002, dos::CpuClass::i80386},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dos::cpu_class_from_flags(c.flags), c.cls) << std::hex << c.flags;
    EXPECT_EQ(dos::cpu_class(), dos::CpuClass::i80386);
}

// The pause lasts until the tick count has moved on.
TEST(Multitasker, PauseLastsUntilTheNextTick)
{
    EXPECT_TRUE(dos::multitasker_present());
    for (int i = 0; i < 5; ++i) {
        uint32_t before = dos::read_ticks();
        dos::multitasker_pause();
        EXPECT_NE(dos::read_ticks(), before);
    }
}

// Told a tick, the pause sleeps until that tick has begun, in one sleep.
TEST(Multitasker, PauseUntilTheToldTick)
{
    for (uint32_t ahead : {1u, 5u, 19u}) {
        uint32_t before = dos::read_ticks();
        if (before + ahead >= dos::kTicksPerDay - 1)
            continue;   // too near midnight to tell
        dos::multitasker_pause_until(before, before + ahead);
        uint32_t after = dos::read_ticks();
        EXPECT_GE(after, before + ahead) << ahead;
        EXPECT_LT(after, before + ahead + 10) << ahead << ": slept far too long";
    }
}

// sigaction as the kernel reports it; glibc adds SA_RESTORER on its own.
struct sigaction current(int sig)
{
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now;
}

void expect_same(const struct sigaction &a, const struct sigaction &b)
{
    EXPECT_EQ(reinterpret_cast<void *>(a.sa_handler), reinterpret_cast<void *>(b.sa_handler));
    const int kRestorer = 0x04000000;
    EXPECT_EQ(a.sa_flags & ~kRestorer, b.sa_flags & ~kRestorer);
    for (int s : {SIGINT, SIGALRM, SIGTERM, SIGUSR1})
        EXPECT_EQ(sigismember(&a.sa_mask, s), sigismember(&b.sa_mask, s)) << s;
}

void set_action(int sig, void (*handler)(int), int flags = 0)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGUSR1);
    sigaction(sig, &action, nullptr);
}

std::atomic<int> g_hook_calls{0};
std::atomic<int> g_previous_calls{0};
std::atomic<int> g_previous_info_signal{0};

void count_hook() { ++g_hook_calls; }
void count_previous(int) { ++g_previous_calls; }
void count_previous_info(int, siginfo_t *info, void *)
{
    ++g_previous_calls;
    g_previous_info_signal = info != nullptr ? info->si_signo : -1;
}

class Hooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_hook_calls = 0;
        g_previous_calls = 0;
        g_previous_info_signal = 0;
        saved_int_ = current(SIGINT);
        saved_alrm_ = current(SIGALRM);
    }
    void TearDown() override
    {
        sigaction(SIGINT, &saved_int_, nullptr);
        sigaction(SIGALRM, &saved_alrm_, nullptr);
    }
    struct sigaction saved_int_ {}, saved_alrm_ {};
};

// An ignored SIGINT stays ignored: the break flag is set and nothing else.
TEST_F(Hooks, BreakWithSigintIgnored)
{
    set_action(SIGINT, SIG_IGN);
    struct sigaction before = current(SIGINT);
    ASSERT_TRUE(dos::break_hook_install(count_hook));
    raise(SIGINT);
    raise(SIGINT);
    dos::break_hook_restore();
    EXPECT_EQ(g_hook_calls, 2);
    expect_same(current(SIGINT), before);
    raise(SIGINT);   // ignored again, and not ours
    EXPECT_EQ(g_hook_calls, 2);
}

TEST_F(Hooks, BreakPassedOnToThePreviousHandler)
{
    set_action(SIGINT, count_previous, SA_RESTART);
    struct sigaction before = current(SIGINT);
    ASSERT_TRUE(dos::break_hook_install(count_hook));
    raise(SIGINT);
    dos::break_hook_restore();
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(g_previous_calls, 1);
    expect_same(current(SIGINT), before);

    struct sigaction info {};
    info.sa_sigaction = count_previous_info;
    info.sa_flags = SA_SIGINFO;
    sigemptyset(&info.sa_mask);
    sigaction(SIGINT, &info, nullptr);
    ASSERT_TRUE(dos::break_hook_install(count_hook));
    raise(SIGINT);
    dos::break_hook_restore();
    EXPECT_EQ(g_hook_calls, 2);
    EXPECT_EQ(g_previous_calls, 2);
    EXPECT_EQ(g_previous_info_signal, SIGINT);
    EXPECT_EQ(reinterpret_cast<void *>(current(SIGINT).sa_sigaction),
              reinterpret_cast<void *>(count_previous_info));
}

void say_break()
{
    static const char text[] = "break seen\n";
    ssize_t n = write(2, text, sizeof text - 1);
    (void)n;
}

// With SIGINT at its default, the system's break handling ends the program
// after the hook has seen the break.
TEST(HooksDeathTest, BreakWithDefaultActionEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGINT, SIG_DFL);
            dos::break_hook_install(say_break);
            raise(SIGINT);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "break seen");
}

void wait_for_hook_calls(int n)
{
    for (int i = 0; i < 400 && g_hook_calls < n; ++i) {
        struct timespec ms10 {0, 10000000};
        nanosleep(&ms10, nullptr);
    }
}

// Ticks arrive while the hook is in; afterwards SIGALRM is back at its
// default and no stray tick ends the program.
TEST_F(Hooks, TimerTicksComeAndGo)
{
    set_action(SIGALRM, SIG_DFL);
    struct sigaction before = current(SIGALRM);
    ASSERT_TRUE(dos::tick_hook_install(count_hook));
    wait_for_hook_calls(3);
    dos::tick_hook_restore();
    EXPECT_GE(g_hook_calls, 3);
    expect_same(current(SIGALRM), before);
    struct itimerval timer {};
    getitimer(ITIMER_REAL, &timer);
    EXPECT_EQ(timer.it_value.tv_sec, 0);
    EXPECT_EQ(timer.it_value.tv_usec, 0);
    int calls = g_hook_calls;
    struct timespec ms200 {0, 200000000};
    nanosleep(&ms200, nullptr);
    EXPECT_EQ(g_hook_calls, calls);
}

// Ticks are passed on to a previous handler of SIGALRM, and its own timer
// gets back what it had left.
TEST_F(Hooks, TimerTicksPassedOnAndPreviousTimerKept)
{
    set_action(SIGALRM, count_previous, SA_RESTART);
    struct sigaction before = current(SIGALRM);
    struct itimerval theirs {};
    theirs.it_value.tv_sec = 100;
    theirs.it_interval.tv_sec = 50;
    setitimer(ITIMER_REAL, &theirs, nullptr);

    ASSERT_TRUE(dos::tick_hook_install(count_hook));
    wait_for_hook_calls(2);
    dos::tick_hook_restore();
    EXPECT_GE(g_hook_calls, 2);
    EXPECT_EQ(g_previous_calls, g_hook_calls);
    expect_same(current(SIGALRM), before);

    struct itimerval back {};
    getitimer(ITIMER_REAL, &back);
    EXPECT_EQ(back.it_interval.tv_sec, 50);
    EXPECT_GE(back.it_value.tv_sec, 95);
    EXPECT_LE(back.it_value.tv_sec, 100);
    struct itimerval off {};
    setitimer(ITIMER_REAL, &off, nullptr);
}

} // namespace
