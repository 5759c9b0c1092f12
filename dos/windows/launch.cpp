// Loading and executing a child program on Win32, the way DOS function 4B00h
// does it: the program is looked up in the directory its path names only,
// started with one command line, and waited for. No command interpreter is
// ever run, so nothing in the argument string is a command.
#include "dos/process.h"

#include <windows.h>

#include <cstring>

#include "dos/console.h"
#include "dos/fault_seam.h"
#include "dos/inspect.h"
#include "dos/path_split.h"
#include "dos/windows/code_page.h"

namespace dos {

namespace {

// The DOS command tail holds a blank, at most 125 characters and a carriage
// return in 128 bytes; the packages are DOS programs, so the limit holds here.
enum { kMaxArgs = 125 };

// Win32 exit status of a console program ended by Ctrl-C or Ctrl-Break.
const DWORD kStatusControlC = 0xC000013AUL;

// find_program: the full path of the first candidate that is a file (path,
// path.COM, path.EXE; the path alone when it has an extension). Names match
// regardless of case on their own. False when there is no candidate.
bool find_program(const char *program_path, char *out, size_t out_size)
{
    const unsigned parts = path_split(program_path, nullptr, nullptr, nullptr, nullptr);
    if (!(parts & kSplitFileName) || (parts & kSplitWildcards))
        return false;

    static const char *const kSuffixes[] = {"", ".COM", ".EXE"};
    const int tries = (parts & kSplitExtension) ? 1 : 3;
    for (int i = 0; i < tries; ++i) {
        char candidate[MAX_PATH];
        const size_t plen = std::strlen(program_path);
        const size_t slen = std::strlen(kSuffixes[i]);
        if (plen + slen >= sizeof candidate)
            return false;
        std::memcpy(candidate, program_path, plen);
        std::memcpy(candidate + plen, kSuffixes[i], slen + 1);
        const DWORD attr = GetFileAttributesA(candidate);
        if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // A relative directory is taken against the current directory of its
        // drive now, at the time of the launch.
        const DWORD n = GetFullPathNameA(candidate, static_cast<DWORD>(out_size), out, nullptr);
        return n > 0 && n < out_size;
    }
    return false;
}

// While the child runs it owns the console: Ctrl-C and Ctrl-Break go to it,
// and this program only lets them pass. A handler routine (rather than
// SetConsoleCtrlHandler(NULL, TRUE)) keeps the child's own handling intact:
// the "ignore" flag would be inherited by the child, a routine is not.
BOOL WINAPI ignore_break(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// result_word: the DOS return-code word for a Win32 exit status. AL holds the
// exit code; AH says how the child ended: 1 for Ctrl-C or Ctrl-Break, 2 for
// an abort, here an exception status that ended the child (an access
// violation 0xC0000005, a breakpoint 0x80000003: severity error or warning,
// no customer bit). Any other status is an exit code, of which only AL
// reaches the parent under DOS: exit(300) gives 44, exit(-1) 255.
int result_word(DWORD status)
{
    if (status == kStatusControlC)
        return 0x100;
    const DWORD kind = status & 0xF0000000UL;
    if (kind == 0xC0000000UL || kind == 0x80000000UL)
        return 0x200;
    return static_cast<int>(status & 0xFF);
}

} // namespace

int launch(const char *program_path, const char *arg0, const char *args)
{
    if (program_path == nullptr || arg0 == nullptr || args == nullptr)
        return -1;
    size_t cut = 0;
    if (fault::consult(fault::kLaunch, cut) == fault::kFail)
        return -1;
    if (std::strlen(args) > kMaxArgs)
        return -1;
    windows::use_dos_code_page();

    char program[MAX_PATH];
    if (!find_program(program_path, program, sizeof program))
        return -1;

    // Argument zero, a blank and the argument string, unquoted: the child's
    // start-up code splits it, as a DOS program splits its command tail.
    char command_line[MAX_PATH + kMaxArgs + 2];
    const size_t n0 = std::strlen(arg0);
    const size_t na = std::strlen(args);
    if (n0 + 1 + na >= sizeof command_line)
        return -1;
    std::memcpy(command_line, arg0, n0);
    command_line[n0] = ' ';
    std::memcpy(command_line + n0 + 1, args, na + 1);

    console_flush();

    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    SetConsoleCtrlHandler(ignore_break, TRUE);
    // The environment argument is null: the child gets the process
    // environment block as it is now, entries set by this program included.
    // Handles are inherited so that the child writes to the same console or
    // redirected output as this program.
    const BOOL started = CreateProcessA(program, command_line, nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &si, &pi);
    int result = -1;
    if (started) {
        CloseHandle(pi.hThread);
        DWORD status = 0;
        if (WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(pi.hProcess, &status))
            result = result_word(status);
        CloseHandle(pi.hProcess);
    }
    SetConsoleCtrlHandler(ignore_break, FALSE);
    return result;
}

// The set-up check asks which file a launch would start, by the very same
// lookup.
bool find_program_file(const char *program_path, char *out, size_t size)
{
    windows::use_dos_code_page();
    return program_path != nullptr && find_program(program_path, out, size);
}

} // namespace dos
