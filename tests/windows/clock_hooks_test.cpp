// The clock, the BIOS tick count, the multitasker's pause and the two hooks
// on Win32, against the real system clock and real console events.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "dos/clock.h"
#include "dos/console.h"
#include "dos/hooks.h"
#include "dos/multitasker.h"
#include "dos/ticks.h"
#include "scratch.h"

namespace {

// wait_until: polls COND for up to about ten seconds. Only a guard against a
// hook that never fires; the checks do not depend on how long it takes.
template <typename Cond>
bool wait_until(Cond cond)
{
    for (int i = 0; i < 1000; ++i) {
        if (cond())
            return true;
        Sleep(10);
    }
    return cond();
}

TEST(WindowsClock, LocalTimeFollowsTz)
{
    // With TZ=UTC0 the local clock is the system's UTC clock; with EST5 it is
    // five hours behind. Read both around the local reading so that a second
    // boundary in between is seen and the pair read again.
    struct Case {
        const char *tz;
        int west_hours;
    };
    for (const Case c : {Case{"UTC0", 0}, Case{"EST5", 5}}) {
        wintest::set_tz(c.tz);
        for (int attempt = 0; attempt < 5; ++attempt) {
            SYSTEMTIME before, after;
            dos::DateTime local;
            GetSystemTime(&before);
            dos::get_local_time(local);
            GetSystemTime(&after);
            if (before.wSecond != after.wSecond)
                continue;
            const int utc_minutes = before.wHour * 60 + before.wMinute;
            const int expected = (utc_minutes - c.west_hours * 60 + 24 * 60) % (24 * 60);
            EXPECT_EQ(local.hour * 60 + local.minute, expected) << c.tz;
            EXPECT_EQ(local.second, before.wSecond) << c.tz;
            break;
        }
    }
}

TEST(WindowsClock, TickCountIsTheTimeOfDayInTicks)
{
    wintest::set_tz("UTC0");
    for (int attempt = 0; attempt < 5; ++attempt) {
        SYSTEMTIME before;
        GetSystemTime(&before);
        const uint32_t ticks = dos::read_ticks();
        SYSTEMTIME after;
        GetSystemTime(&after);
        if (after.wHour < before.wHour)
            continue;  // midnight in between
        auto micros = [](const SYSTEMTIME &t) {
            return ((uint64_t(t.wHour) * 3600 + t.wMinute * 60 + t.wSecond) * 1000 +
                    t.wMilliseconds) * 1000;
        };
        EXPECT_GE(ticks, dos::ticks_at_time_of_day(micros(before)));
        EXPECT_LE(ticks, dos::ticks_at_time_of_day(micros(after)));
        EXPECT_LT(ticks, dos::kTicksPerDay);
        return;
    }
}

TEST(WindowsMultitasker, PresentAndPauseLastsUntilTheNextTick)
{
    EXPECT_TRUE(dos::multitasker_present());
    for (int attempt = 0; attempt < 5; ++attempt) {
        const uint32_t before = dos::read_ticks();
        dos::multitasker_pause();
        const uint32_t after = dos::read_ticks();
        if (after < before)
            continue;  // midnight
        EXPECT_GT(after, before);
        return;
    }
}

// Told a tick, the pause sleeps until that tick has begun.
TEST(WindowsMultitasker, PauseUntilTheToldTick)
{
    for (uint32_t ahead : {1u, 5u, 19u}) {
        const uint32_t before = dos::read_ticks();
        if (before + ahead >= dos::kTicksPerDay - 1)
            continue;  // too near midnight to tell
        dos::multitasker_pause_until(before, before + ahead);
        const uint32_t after = dos::read_ticks();
        EXPECT_GE(after, before + ahead) << ahead;
        EXPECT_LT(after, before + ahead + 10) << ahead << ": slept far too long";
    }
}

std::atomic<int> g_ticks{0};
void count_tick() { g_ticks.fetch_add(1); }

TEST(WindowsHooks, TickHookTicksUntilRestored)
{
    g_ticks = 0;
    ASSERT_TRUE(dos::tick_hook_install(count_tick));
    EXPECT_FALSE(dos::tick_hook_install(count_tick)) << "one installation at a time";
    EXPECT_TRUE(wait_until([] { return g_ticks.load() >= 3; }));
    dos::tick_hook_restore();
    const int at_restore = g_ticks.load();
    Sleep(200);
    EXPECT_EQ(g_ticks.load(), at_restore) << "a tick arrived after the restore";
    // And it can be installed again afterwards.
    ASSERT_TRUE(dos::tick_hook_install(count_tick));
    dos::tick_hook_restore();
}

std::atomic<int> g_breaks{0};
std::atomic<int> g_owner_calls{0};
void count_break() { g_breaks.fetch_add(1); }

// The previous owner of Ctrl-Break: it takes the event, so the program lives.
BOOL WINAPI previous_owner(DWORD event)
{
    if (event != CTRL_BREAK_EVENT && event != CTRL_C_EVENT)
        return FALSE;
    g_owner_calls.fetch_add(1);
    return TRUE;
}

TEST(WindowsHooks, BreakHookSeesCtrlCAndPassesItOn)
{
    ASSERT_TRUE(wintest::own_console()) << "no console for control events";
    // Ctrl-C rather than Ctrl-Break: Wine raises only CTRL_C_EVENT through
    // GenerateConsoleCtrlEvent. The hook treats both alike.
    ASSERT_TRUE(SetConsoleCtrlHandler(previous_owner, TRUE));
    g_breaks = 0;
    g_owner_calls = 0;
    ASSERT_TRUE(dos::break_hook_install(count_break));
    EXPECT_FALSE(dos::break_hook_install(count_break)) << "one installation at a time";
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_TRUE(wait_until([] { return g_owner_calls.load() >= 1; }));
    EXPECT_EQ(g_breaks.load(), 1);
    EXPECT_EQ(g_owner_calls.load(), 1) << "the previous owner must see the key too";

    // Restored: the next Ctrl-C reaches the previous owner alone.
    dos::break_hook_restore();
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_TRUE(wait_until([] { return g_owner_calls.load() >= 2; }));
    EXPECT_EQ(g_breaks.load(), 1);
    SetConsoleCtrlHandler(previous_owner, FALSE);
}

// A Ctrl-C while the break hook is in ends a long pause at once (60 ticks,
// about 3.3 s, asked for), as a signal ends the sleep on POSIX.
TEST(WindowsMultitasker, CtrlCEndsThePauseAtOnce)
{
    ASSERT_TRUE(wintest::own_console()) << "no console for control events";
    ASSERT_TRUE(SetConsoleCtrlHandler(previous_owner, TRUE));
    g_breaks = 0;
    g_owner_calls = 0;
    ASSERT_TRUE(dos::break_hook_install(count_break));
    HANDLE breaker = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            Sleep(300);
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(breaker, nullptr);
    uint32_t before = dos::read_ticks();
    if (before + 60 >= dos::kTicksPerDay - 1)
        before = 0;  // near midnight: the pause is then only one tick
    const ULONGLONG start = GetTickCount64();
    dos::multitasker_pause_until(before, before + 60);
    const ULONGLONG took_ms = GetTickCount64() - start;
    WaitForSingleObject(breaker, INFINITE);
    CloseHandle(breaker);
    EXPECT_TRUE(wait_until([] { return g_owner_calls.load() >= 1; }));
    dos::break_hook_restore();
    SetConsoleCtrlHandler(previous_owner, FALSE);
    EXPECT_EQ(g_breaks.load(), 1);
    EXPECT_LT(took_ms, 2500u) << "the pause was not cut short";
}

TEST(WindowsHooks, BreakHookSeesAnIgnoredCtrlCAndKeepsItIgnored)
{
    // A parent that ignores Ctrl-C (or a new process group) leaves the
    // program in the "ignore Ctrl-C" state, in which Windows calls no
    // handler for it. The hook must still see the key, as the POSIX hook
    // sees an ignored SIGINT, and the key must stay ignored: the handlers
    // before the hook, the system's own included, never see it.
    ASSERT_TRUE(wintest::own_console()) << "no console for control events";
    ASSERT_TRUE(SetConsoleCtrlHandler(previous_owner, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));
    g_breaks = 0;
    g_owner_calls = 0;
    ASSERT_TRUE(dos::break_hook_install(count_break));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_TRUE(wait_until([] { return g_breaks.load() >= 1; }));
    Sleep(200);
    EXPECT_EQ(g_breaks.load(), 1);
    EXPECT_EQ(g_owner_calls.load(), 0) << "an ignored Ctrl-C went on past the hook";

    // Restored: ignored as before, by the system, so nothing sees it.
    dos::break_hook_restore();
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    Sleep(300);
    EXPECT_EQ(g_breaks.load(), 1);
    EXPECT_EQ(g_owner_calls.load(), 0) << "Ctrl-C no longer ignored after the restore";

    // Not ignored: the previous owner sees it again (and keeps the test).
    SetConsoleCtrlHandler(nullptr, FALSE);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_TRUE(wait_until([] { return g_owner_calls.load() >= 1; }));
    SetConsoleCtrlHandler(previous_owner, FALSE);
}

TEST(WindowsConsole, ClearBlanksTheScreenAndHomesTheCursor)
{
    // Standard output is the console for this test (under CTest it is a
    // pipe): the console's own output buffer, CONOUT$.
    ASSERT_TRUE(wintest::own_console()) << "no console";
    HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) {
        const DWORD error = GetLastError();
        SetStdHandle(STD_OUTPUT_HANDLE, saved);
        CloseHandle(out);
        // Wine's console made without a window (no display, as in CI) has
        // no screen buffer to ask or to read back.
        if (wintest::running_under_wine())
            GTEST_SKIP() << "Wine's console here has no screen buffer (error " << error << ")";
        FAIL() << "the console's screen buffer cannot be read: error " << error;
    }
    DWORD done = 0;
    const char text[] = "Velmar Wait\r\n\r\nLast Run     10:15:00\r\nCurrent Time 10:17:00\r";
    ASSERT_TRUE(WriteConsoleA(out, text, sizeof text - 1, &done, nullptr));

    dos::console_clear();

    ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
    EXPECT_EQ(info.dwCursorPosition.X, 0);
    EXPECT_EQ(info.dwCursorPosition.Y, 0);
    for (SHORT row = 0; row < 4; ++row) {
        char cells[80];
        const COORD at = {0, row};
        ASSERT_TRUE(ReadConsoleOutputCharacterA(out, cells, sizeof cells, at, &done));
        EXPECT_EQ(std::string(cells, done), std::string(done, ' ')) << "row " << row;
    }
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    CloseHandle(out);
}

} // namespace
