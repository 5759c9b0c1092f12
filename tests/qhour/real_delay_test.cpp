// The yielding delay on the real machine: the system clock's ticks, the
// operating system as the multitasker, real SIGINT and SIGALRM. These check
// bounds on behaviour, with room for a loaded machine, not speed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include "dos/ticks.h"
#include "qhour/dos_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr double kTickSeconds = 65536.0 / 1193182.0;

struct SignalDispositions {
    struct sigaction interrupt {}, alarm {};
    SignalDispositions()
    {
        sigaction(SIGINT, nullptr, &interrupt);
        sigaction(SIGALRM, nullptr, &alarm);
    }
};

void expect_unchanged(const SignalDispositions &before)
{
    SignalDispositions after;
    EXPECT_EQ(reinterpret_cast<void *>(after.interrupt.sa_handler),
              reinterpret_cast<void *>(before.interrupt.sa_handler));
    EXPECT_EQ(reinterpret_cast<void *>(after.alarm.sa_handler),
              reinterpret_cast<void *>(before.alarm.sa_handler));
}

// 1000 ms wait for 19 tick changes from somewhere inside a tick: at least 18
// tick periods (0.988 s), and not much more than 19 (1.044 s).
TEST(RealDelay, OneSecondLastsNineteenTicks)
{
    SignalDispositions before;
    auto start = Clock::now();
    yield_delay(dos_delay_services(), 1000);
    double took = seconds_since(start);
    EXPECT_GE(took, 18 * kTickSeconds - 0.0005);
    EXPECT_LT(took, 1.6);
    expect_unchanged(before);
}

uint16_t flags_of_an_8086(void *) { return 0xF002; }

// The interrupt countdown on the real timer-tick hook: 65 ms wait for two
// ticks of the interval timer.
TEST(RealDelay, InterruptCountdownOnRealTicks)
{
    SignalDispositions before;
    DelayServices svc = dos_delay_services();
    svc.probe_flags = flags_of_an_8086;
    auto start = Clock::now();
    yield_delay(svc, 65);
    double took = seconds_since(start);
    EXPECT_GE(took, 2 * kTickSeconds - 0.002);
    EXPECT_LT(took, 1.0);
    expect_unchanged(before);
}

// sigint_after_300_ms: a thread that sends SIGINT to this process after
// 300 ms, blocked in itself, so that the signal reaches the thread waiting.
std::thread sigint_after_300_ms()
{
    return std::thread([] {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(getpid(), SIGINT);
    });
}

// With SIGINT ignored (as a parent may leave it), a Ctrl-Break still cuts the
// delay short, and SIGINT is ignored again afterwards.
TEST(RealDelay, SigintIgnoredEndsOnlyTheDelay)
{
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &previous);

    // The signal goes to this thread, the one waiting.
    std::thread breaker = sigint_after_300_ms();
    auto start = Clock::now();
    yield_delay(dos_delay_services(), 30000);
    double took = seconds_since(start);
    breaker.join();
    EXPECT_LT(took, 10.0) << "a 30 s delay was not cut short";

    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(reinterpret_cast<void *>(now.sa_handler), reinterpret_cast<void *>(SIG_IGN));
    sigaction(SIGINT, &previous, nullptr);
}

std::atomic<int> g_previous_sigint{0};
void count_previous_sigint(int) { ++g_previous_sigint; }

// A SIGINT in the middle of a pause's sleep ends the delay at once, whoever
// owned SIGINT before. A 30 s delay sleeps up to 63 ticks (3.5 s) at a time,
// so a delay that only noticed the break when that sleep ended would take
// longer than the bound.
TEST(RealDelay, SigintDuringTheSleepEndsItAtOnce)
{
    struct sigaction previous {};
    struct sigaction counting {};
    counting.sa_handler = count_previous_sigint;
    counting.sa_flags = SA_RESTART;
    sigemptyset(&counting.sa_mask);
    sigaction(SIGINT, &counting, &previous);
    g_previous_sigint = 0;

    std::thread breaker = sigint_after_300_ms();
    auto start = Clock::now();
    yield_delay(dos_delay_services(), 30000);
    double took = seconds_since(start);
    breaker.join();
    EXPECT_LT(took, 2.5) << "the sleep was not cut short";
    EXPECT_EQ(g_previous_sigint, 1) << "the previous owner sees the break too";
    sigaction(SIGINT, &previous, nullptr);
}

// Twenty one-second delays, about twenty real seconds: the thread gives up
// the processor about once per delay, not at every tick (18 a second, 360
// here). Voluntary context switches count every sleep that blocked.
TEST(RealDelay, WakesAboutOnceADelay)
{
    struct rusage before {}, after {};
    getrusage(RUSAGE_THREAD, &before);
    auto start = Clock::now();
    for (int i = 0; i < 20; ++i)
        yield_delay(dos_delay_services(), 1000);
    double took = seconds_since(start);
    getrusage(RUSAGE_THREAD, &after);
    long wakes = after.ru_nvcsw - before.ru_nvcsw;
    EXPECT_GE(took, 20 * 18 * kTickSeconds - 0.01);
    EXPECT_GE(wakes, 20) << "a delay that never slept";
    EXPECT_LE(wakes, 60) << "more than three wake-ups a second";
}

} // namespace
