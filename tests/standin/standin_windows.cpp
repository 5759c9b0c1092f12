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

void interrupt_parent()
{
    // Windows has no signal for one process: Ctrl-C goes to every program on
    // the console, so the stand-in first takes itself out of it.
    SetConsoleCtrlHandler(nullptr, TRUE);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

} // namespace standin
