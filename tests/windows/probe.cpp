// windows-probe: the child program of the Windows layer tests. Copied into a
// scratch folder under the names a test needs (zfax, zfax.COM, zfax.EXE...),
// it reports how it was started and ends with the status it is told to.
//
// Environment:
//   PROBE_REPORT=<file>  written with one line per item, "\n" ended:
//                          exe=<full path of the running program>
//                          argv=<argv[i]> for every argument, argv[0] first
//                          BGFAX=<value>  or  BGFAX unset
//   PROBE_EXIT=<n>       the process's exit status (decimal or 0x hex, the
//                        whole 32 bits, so exception statuses too); default 0
//   PROBE_CTRL_C=1       raises Ctrl-C on the console, for every program
//                        on it but the probe itself, then waits a second
//                        so that the event reaches them while it still runs
//   PROBE_CONSOLE=1      writes a fixed set of bytes through the platform
//                        layer's console (with a clear among them)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/console.h"

int main(int argc, char **argv)
{
    if (const char *report = std::getenv("PROBE_REPORT")) {
        std::string text;
        char exe[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
        text += "exe=" + std::string(exe, n) + "\n";
        for (int i = 0; i < argc; ++i)
            text += "argv=" + std::string(argv[i]) + "\n";
        // From the process block itself: the C run-time's copy would hide an
        // entry with an empty value.
        char bgfax[1024];
        SetLastError(ERROR_SUCCESS);
        const DWORD len = GetEnvironmentVariableA("BGFAX", bgfax, sizeof bgfax);
        if (len == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            text += "BGFAX unset\n";
        else
            text += "BGFAX=" + std::string(bgfax, len < sizeof bgfax ? len : 0) + "\n";
        FILE *f = std::fopen(report, "wb");
        if (f == nullptr)
            return 98;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    if (std::getenv("PROBE_CTRL_C")) {
        SetConsoleCtrlHandler(nullptr, TRUE);
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
            ExitProcess(97);
        Sleep(1000);
    }
    if (std::getenv("PROBE_CONSOLE")) {
        static const char kBytes[] = "line\nCR LF\r\nEOF \x1a end";
        dos::console_write(kBytes, sizeof kBytes - 1);
        dos::console_clear();
        dos::console_write("!", 1);
        dos::console_flush();
    }
    const char *code = std::getenv("PROBE_EXIT");
    const UINT status = code ? static_cast<UINT>(std::strtoul(code, nullptr, 0)) : 0;
    // ExitProcess rather than a return from main, so that statuses beyond
    // what the C run-time passes on (0xC000013A...) reach the parent whole.
    std::fflush(stdout);
    ExitProcess(status);
}
