// The stand-in's system services on Windows.
#include "standin_platform.h"

#include <windows.h>

#include <cstdio>

namespace standin {

std::string working_dir()
{
    char cwd[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    return n > 0 && n < sizeof cwd ? std::string(cwd, n) : "?";
}

std::string own_path()
{
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    return n > 0 && n < sizeof exe ? std::string(exe, n) : "?";
}

void append_line(const char *path, const std::string &line)
{
    // FILE_APPEND_DATA alone: the system puts every write at the end.
    HANDLE h = CreateFileA(path, FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "fax-standin: cannot open log %s: error %lu\n", path,
                     static_cast<unsigned long>(GetLastError()));
        return;
    }
    DWORD done = 0;
    if (!WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &done, nullptr) ||
        done != line.size())
        std::fprintf(stderr, "fax-standin: short write to %s\n", path);
    CloseHandle(h);
}

std::string open_descriptors()
{
    // A Windows child inherits handles, not descriptors, and nothing lists
    // the handles a process holds.
    return "?";
}

// The console hands a control event to each program on it by a thread of its
// own, some time after GenerateConsoleCtrlEvent has returned. Ended at once,
// the stand-in could be gone, and its parent past the wait and its
// protection, before the event arrives: the Ctrl-C would then land on
// whatever the parent does next (the following package, under load). So the
// stand-in takes the event itself, waits until it is here, and leaves the
// parent a moment for its own handler thread, as a key pressed while the
// package runs would.
static HANDLE g_interrupt_seen = nullptr;

static BOOL WINAPI take_interrupt(DWORD event)
{
    if (event != CTRL_C_EVENT)
        return FALSE;
    SetEvent(g_interrupt_seen);
    return TRUE;
}

void interrupt_parent()
{
    // Windows has no signal for one process: Ctrl-C goes to every program on
    // the console, the stand-in included.
    g_interrupt_seen = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // An inherited "ignore Ctrl-C" would keep the event from the handler.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(take_interrupt, TRUE);
    if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) &&
        WaitForSingleObject(g_interrupt_seen, 10000) == WAIT_OBJECT_0)
        Sleep(200);
}

} // namespace standin
