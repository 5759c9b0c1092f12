// The yielding delay on the real machine: the system clock's ticks, the
// operating system as the multitasker, real SIGINT and SIGALRM. These check
// bounds on behaviour, with room for a loaded machine, not speed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <pthread.h>
#include <signal.h>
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
    std::thread breaker([] {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(getpid(), SIGINT);
    });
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

} // namespace
