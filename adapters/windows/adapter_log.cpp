// The adapters' messages: see adapter_log.h.
#include "adapters/windows/adapter_log.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace adapter {

void log_line(const char *program, const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::fflush(stderr);
    const char *log = std::getenv("FAX_ADAPTER_LOG");
    if (log == nullptr || log[0] == '\0')
        return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    const std::string line = stamp + std::string(program) + " " + message + "\r\n";
    // Appending only: every line lands whole at the end, whoever else
    // writes the log at the same time.
    HANDLE h = CreateFileA(log, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
}

} // namespace adapter
