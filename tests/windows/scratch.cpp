// Scratch folders and file helpers for the Windows tests.
#include "scratch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace wintest {

// Creates a uniquely named folder under the user's temporary folder for each ScratchDir, and
// removes it with all its contents when the object is destroyed. The free functions serve the
// tests around it: writing a required file, running a child program with redirected output and
// collecting its exit status, detecting Wine, getting a console, and setting TZ.
ScratchDir::ScratchDir()
{
    char base[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof base, base);
    // GetTempPathA returns the needed size when the buffer is too small, so n >= sizeof base means
    // the path did not fit.
    if (n == 0 || n >= sizeof base)
        throw std::runtime_error("no temporary folder");
    // Being static, the counter keeps advancing across every ScratchDir in this process; up to 100
    // attempts step past names that already exist.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[MAX_PATH];
        std::snprintf(name, sizeof name, "%svelmar-win-%lu-%u", base,
                      static_cast<unsigned long>(GetCurrentProcessId()), counter++);
        if (CreateDirectoryA(name, nullptr)) {
            path_ = name;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir()
{
    // Read-only files inside would stop remove_all on Windows: clear them.
    std::error_code ec;
    // Passing ec means a failed walk or removal ends quietly instead of throwing from a
    // destructor.
    for (auto &entry : std::filesystem::recursive_directory_iterator(path_, ec))
        SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string &path, const std::string &bytes)
{
    if (!write_bytes(path, bytes))
        throw std::runtime_error("cannot write " + path);
}

unsigned long start_and_wait(const char *program, const std::string &command_line,
                             const std::string &cwd, void *out, void *err)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may modify its command-line buffer, so it gets a writable copy.
    std::string line = command_line;
    const BOOL started = CreateProcessA(program, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        cwd.c_str(), &si, &pi);
    // OUT is closed whether or not the start succeeded.
    CloseHandle(out);
    if (!started) {
        ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
        return 0xFFFFFFFF;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return status;
}

bool running_under_wine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool own_console()
{
    if (GetConsoleWindow() != nullptr)
        return true;
    // AllocConsole fails while still attached to a console, so any current one is released first.
    FreeConsole();
    return AllocConsole() != 0;
}

void set_tz(const char *tz)
{
    std::string entry = std::string("TZ=") + tz;
    _putenv(entry.c_str());
    _tzset();
}

} // namespace wintest
