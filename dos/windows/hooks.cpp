// The Ctrl-Break and timer-tick hooks on Win32. Ctrl-Break (and Ctrl-C) is a
// console control event; the timer tick is a thread of our own that wakes once
// every tick period. Neither hook runs in the waiting thread, which is what an
// interrupt handler is to the code it interrupts, so the handlers keep to
// lock-free atomics here as they do everywhere.
#include "dos/hooks.h"

#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstring>

#include "dos/windows/break_wake.h"

namespace dos {
namespace {

static_assert(std::atomic<HookHandler>::is_always_lock_free, "handlers need lock-free atomics");

std::atomic<HookHandler> g_break_hook{nullptr};
bool g_break_installed = false;
// Made once, at the first installation, and kept for the program's life: the
// control handler may still be running on its own thread when the hook goes.
std::atomic<HANDLE> g_break_wake{nullptr};
// Whether the program found Ctrl-C ignored (inherited from a parent that
// ignores it, or started in a new process group) when the hook went in.
std::atomic<bool> g_ctrl_c_was_ignored{false};

// ctrl_c_ignored: the "ignore Ctrl-C" state that SetConsoleCtrlHandler(NULL,
// TRUE) sets and a child inherits. Windows offers no call to read it; it is
// bit 0 of the console flags in the process parameters (the word after the
// console handle), where the system itself keeps it.
bool ctrl_c_ignored()
{
    using QueryFn = NTSTATUS(NTAPI *)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION info;
    if (query == nullptr ||
        query(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0 ||
        info.PebBaseAddress == nullptr || info.PebBaseAddress->ProcessParameters == nullptr)
        return false;
    ULONG flags = 0;
    std::memcpy(&flags, &info.PebBaseAddress->ProcessParameters->Reserved2[1], sizeof flags);
    return (flags & 1) != 0;
}

std::atomic<HookHandler> g_tick_hook{nullptr};
HANDLE g_tick_thread = nullptr;
HANDLE g_tick_stop = nullptr;

// The tick period, 65536 / 1193182 s, in 100-ns units.
const long long kTickUnits = 549254;

// Windows calls the console control handlers newest first; one that returns
// FALSE passes the event on to the next, and the last is the system's own,
// which ends the program. A handler installed before ours thus keeps its
// say, exactly as the chained interrupt 1Bh does under DOS.
//
// An ignored Ctrl-C reaches no handler at all on Windows, so it could not
// end a pause, where an ignored SIGINT on POSIX still sets the break flag.
// While the hook is in, the ignoring is therefore done here: the system
// lets Ctrl-C through to us, we see it, and take it so that nothing after
// us does, which is what ignoring meant. Ctrl-Break was never ignored by
// that state and goes on as before.
BOOL WINAPI break_event(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    HookHandler hook = g_break_hook.load();
    if (hook != nullptr) {
        hook();
        // The waiting thread may be in the multitasker's pause: end it now.
        HANDLE wake = g_break_wake.load();
        if (wake != nullptr)
            SetEvent(wake);
    }
    return event == CTRL_C_EVENT && g_ctrl_c_was_ignored.load() ? TRUE : FALSE;
}

// tick_thread: calls the hook once per tick period until told to stop. The
// due times are counted from the start on the performance counter, so the
// coarse wake-ups of the system's scheduler never add up to a drift.
DWORD WINAPI tick_thread(LPVOID)
{
    LARGE_INTEGER freq, start, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    for (long long n = 1;; ++n) {
        const long long due_units = n * kTickUnits;
        QueryPerformanceCounter(&now);
        const long long elapsed_units =
            (now.QuadPart - start.QuadPart) * 10000000LL / freq.QuadPart;
        DWORD wait_ms = 0;
        if (due_units > elapsed_units)
            wait_ms = static_cast<DWORD>((due_units - elapsed_units + 9999) / 10000);
        if (WaitForSingleObject(g_tick_stop, wait_ms) == WAIT_OBJECT_0)
            return 0;
        HookHandler hook = g_tick_hook.load();
        if (hook != nullptr)
            hook();
    }
}

} // namespace

namespace windows {

HANDLE break_wake_event()
{
    return g_break_wake.load();
}

} // namespace windows

bool break_hook_install(HookHandler handler)
{
    if (g_break_installed)
        return false;
    // A Ctrl-Break of an earlier delay must not cut this one's first pause.
    if (g_break_wake.load() == nullptr)
        g_break_wake.store(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    else
        ResetEvent(g_break_wake.load());
    g_break_hook.store(handler);
    g_ctrl_c_was_ignored.store(ctrl_c_ignored());
    if (!SetConsoleCtrlHandler(break_event, TRUE)) {
        g_break_hook.store(nullptr);
        return false;
    }
    if (g_ctrl_c_was_ignored.load())
        SetConsoleCtrlHandler(nullptr, FALSE);
    g_break_installed = true;
    return true;
}

void break_hook_restore()
{
    if (!g_break_installed)
        return;
    if (g_ctrl_c_was_ignored.load())
        SetConsoleCtrlHandler(nullptr, TRUE);
    SetConsoleCtrlHandler(break_event, FALSE);
    g_break_hook.store(nullptr);
    g_break_installed = false;
}

bool tick_hook_install(HookHandler handler)
{
    if (g_tick_thread != nullptr)
        return false;
    g_tick_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_tick_stop == nullptr)
        return false;
    g_tick_hook.store(handler);
    g_tick_thread = CreateThread(nullptr, 0, tick_thread, nullptr, 0, nullptr);
    if (g_tick_thread == nullptr) {
        g_tick_hook.store(nullptr);
        CloseHandle(g_tick_stop);
        g_tick_stop = nullptr;
        return false;
    }
    return true;
}

void tick_hook_restore()
{
    if (g_tick_thread == nullptr)
        return;
    // Once the thread has ended no tick can reach the handler any more.
    SetEvent(g_tick_stop);
    WaitForSingleObject(g_tick_thread, INFINITE);
    CloseHandle(g_tick_thread);
    CloseHandle(g_tick_stop);
    g_tick_thread = nullptr;
    g_tick_stop = nullptr;
    g_tick_hook.store(nullptr);
}

} // namespace dos
