// The environment and the child program launch on Win32, with the real probe
// program copied into a scratch folder under the names a package uses.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/environment.h"
#include "dos/process.h"
#include "scratch.h"

namespace {

using wintest::ScratchDir;
using wintest::write_file;

// Entries handed to put_env must outlive their use.
char g_report_entry[MAX_PATH + 16];

struct Report {
    std::string exe;                 // full path of the program that ran
    std::vector<std::string> argv;   // as the child's start-up code split them
    std::string bgfax;               // "unset" when there was none
};

// Probe: a scratch folder with the probe program under chosen names, and a
// report file that every run of it writes.
struct Probe {
    ScratchDir dir;
    std::string report;

    Probe()
    {
        report = dir.at("report.txt");
        std::snprintf(g_report_entry, sizeof g_report_entry, "PROBE_REPORT=%s", report.c_str());
        EXPECT_EQ(dos::put_env(g_report_entry), 0);
    }
    ~Probe()
    {
        _putenv("PROBE_REPORT=");
        _putenv("PROBE_EXIT=");
        SetEnvironmentVariableA("PROBE_REPORT", nullptr);
        SetEnvironmentVariableA("PROBE_EXIT", nullptr);
    }

    void install(const std::string &name)
    {
        ASSERT_TRUE(CopyFileA(PROBE_PATH, dir.at(name).c_str(), FALSE)) << name;
    }

    bool ran(Report &out)
    {
        const std::string text = read_bytes(report);
        if (text.empty())
            return false;
        DeleteFileA(report.c_str());
        out = Report();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            if (line.rfind("exe=", 0) == 0)
                out.exe = line.substr(4);
            else if (line.rfind("argv=", 0) == 0)
                out.argv.push_back(line.substr(5));
            else if (line.rfind("BGFAX=", 0) == 0)
                out.bgfax = line.substr(6);
            else if (line == "BGFAX unset")
                out.bgfax = "unset";
            start = end + 1;
        }
        return true;
    }
};

std::string base_name(const std::string &path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_text_ignoring_case(const std::string &a, const std::string &b)
{
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
           CSTR_EQUAL;
}

// exit_with: the status for the probe's next runs.
void exit_with(const char *status)
{
    static char entry[64];
    std::snprintf(entry, sizeof entry, "PROBE_EXIT=%s", status);
    ASSERT_EQ(dos::put_env(entry), 0);
}

TEST(WindowsLaunch, ResultWordFromExitStatus)
{
    Probe probe;
    probe.install("zfax.exe");
    const std::string program = probe.dir.at("zfax");
    struct Case {
        const char *status;
        int result;
    };
    const Case cases[] = {
        {"0", 0},       {"1", 1},       {"33", 33},     {"34", 34},     {"255", 255},
        // Only AL reaches the parent under DOS: a status of 300 gives 44.
        {"300", 44},
        // Ended by Ctrl-C or Ctrl-Break: AH = 1.
        {"0xC000013A", 0x100},
        // exit(-1) is an exit code like any other: AL = 255.
        {"0xFFFFFFFF", 255},
        // Ended by an exception (access violation, stack overflow,
        // breakpoint): an abort.
        {"0xC0000005", 0x200},  {"0xC00000FD", 0x200}, {"0x80000003", 0x200},
    };
    for (const Case &c : cases) {
        exit_with(c.status);
        EXPECT_EQ(dos::launch(program.c_str(), "zfax", "1 doc.tif 5551234"), c.result)
            << "exit status " << c.status;
    }
}

TEST(WindowsLaunch, ArgumentZeroABlankAndTheArgumentString)
{
    Probe probe;
    probe.install("zfax.exe");
    ASSERT_EQ(dos::launch(probe.dir.at("zfax").c_str(), "zfax", "1  C:\\DOCS\\FAX.TIF\t5551234"),
              0);
    Report r;
    ASSERT_TRUE(probe.ran(r));
    EXPECT_EQ(r.argv, (std::vector<std::string>{"zfax", "1", "C:\\DOCS\\FAX.TIF", "5551234"}));

    // An empty argument string gives the child argument zero alone.
    ASSERT_EQ(dos::launch(probe.dir.at("zfax").c_str(), "zfax", ""), 0);
    ASSERT_TRUE(probe.ran(r));
    EXPECT_EQ(r.argv, std::vector<std::string>{"zfax"});
}

TEST(WindowsLaunch, ArgumentStringOf125CharactersIsTheLimit)
{
    Probe probe;
    probe.install("zfax.exe");
    const std::string program = probe.dir.at("zfax");
    const std::string longest(125, 'x');
    EXPECT_EQ(dos::launch(program.c_str(), "zfax", longest.c_str()), 0);
    Report r;
    ASSERT_TRUE(probe.ran(r));
    const std::string too_long(126, 'x');
    EXPECT_EQ(dos::launch(program.c_str(), "zfax", too_long.c_str()), -1);
    EXPECT_FALSE(probe.ran(r)) << "a 126-character argument string started the child";
}

TEST(WindowsLaunch, CandidatesInDosOrder)
{
    // The path itself, then .COM, then .EXE; letter case plays no part.
    struct Case {
        std::vector<std::string> files;
        std::string started;  // "" when the launch must fail
    };
    const Case cases[] = {
        {{"zfax", "zfax.com", "zfax.exe"}, "zfax"},
        {{"zfax.com", "zfax.exe"}, "zfax.com"},
        {{"ZFAX.EXE"}, "ZFAX.EXE"},
        {{"zfax.bat"}, ""},
        {{"zfax.exe.txt"}, ""},
    };
    for (const Case &c : cases) {
        Probe probe;
        for (const std::string &f : c.files) {
            if (f.size() > 4 && (f.substr(f.size() - 4) == ".bat" || f.substr(f.size() - 4) == ".txt"))
                write_file(probe.dir.at(f), "@echo off\r\n");
            else
                probe.install(f);
        }
        const int result = dos::launch(probe.dir.at("ZFAX").c_str(), "zfax", "");
        Report r;
        if (c.started.empty()) {
            EXPECT_EQ(result, -1) << c.files[0];
            EXPECT_FALSE(probe.ran(r));
        } else {
            EXPECT_EQ(result, 0) << c.started;
            ASSERT_TRUE(probe.ran(r)) << c.started;
            EXPECT_TRUE(same_text_ignoring_case(base_name(r.exe), c.started))
                << "ran " << r.exe << ", expected " << c.started;
        }
    }
}

TEST(WindowsLaunch, FolderIsNoCandidateButAnUnrunnableFileStopsTheLookup)
{
    {
        Probe probe;
        ASSERT_TRUE(CreateDirectoryA(probe.dir.at("zfax.com").c_str(), nullptr));
        probe.install("zfax.exe");
        EXPECT_EQ(dos::launch(probe.dir.at("zfax").c_str(), "zfax", ""), 0);
        Report r;
        ASSERT_TRUE(probe.ran(r));
        EXPECT_TRUE(same_text_ignoring_case(base_name(r.exe), "zfax.exe")) << r.exe;
    }
    {
        // "zfax" exists but is no program: the launch fails, and zfax.exe
        // is not tried.
        Probe probe;
        write_file(probe.dir.at("zfax"), "not a program\r\n");
        probe.install("zfax.exe");
        EXPECT_EQ(dos::launch(probe.dir.at("zfax").c_str(), "zfax", ""), -1);
        Report r;
        EXPECT_FALSE(probe.ran(r));
    }
}

TEST(WindowsLaunch, PathIsNeverSearched)
{
    Probe probe;
    ASSERT_TRUE(CreateDirectoryA(probe.dir.at("BIN").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(PROBE_PATH, probe.dir.at("BIN\\zfax.exe").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryA(probe.dir.at("FAX").c_str(), nullptr));
    char old_path[8192];
    const DWORD n = GetEnvironmentVariableA("PATH", old_path, sizeof old_path);
    const std::string path = probe.dir.at("BIN") + ";" + (n ? std::string(old_path, n) : "");
    SetEnvironmentVariableA("PATH", path.c_str());
    const int result = dos::launch(probe.dir.at("FAX\\zfax").c_str(), "zfax", "");
    SetEnvironmentVariableA("PATH", n ? old_path : nullptr);
    EXPECT_EQ(result, -1);
    Report r;
    EXPECT_FALSE(probe.ran(r));
}

TEST(WindowsLaunch, RelativeFolderIsTakenFromTheCurrentDirectoryAtTheLaunch)
{
    Probe probe;
    ASSERT_TRUE(CreateDirectoryA(probe.dir.at("FAX").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(PROBE_PATH, probe.dir.at("FAX\\zfax.exe").c_str(), FALSE));
    char old_dir[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof old_dir, old_dir), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(probe.dir.path().c_str()));
    const int result = dos::launch("FAX\\zfax", "zfax", "");
    SetCurrentDirectoryA(old_dir);
    EXPECT_EQ(result, 0);
    Report r;
    ASSERT_TRUE(probe.ran(r));
    EXPECT_TRUE(same_text_ignoring_case(r.exe, probe.dir.at("FAX\\zfax.exe"))) << r.exe;
}

TEST(WindowsLaunch, WildcardsOrNoFileNameFail)
{
    Probe probe;
    probe.install("zfax.exe");
    EXPECT_EQ(dos::launch(probe.dir.at("zf*").c_str(), "zfax", ""), -1);
    EXPECT_EQ(dos::launch(probe.dir.at("z?ax").c_str(), "zfax", ""), -1);
    EXPECT_EQ(dos::launch((probe.dir.path() + "\\").c_str(), "zfax", ""), -1);
    Report r;
    EXPECT_FALSE(probe.ran(r));
}

std::atomic<int> g_owner_calls{0};

// An earlier owner of Ctrl-C: it takes the event, so the test program lives.
BOOL WINAPI previous_owner(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    g_owner_calls.fetch_add(1);
    return TRUE;
}

// start_and_wait: PROGRAM run by CreateProcess alone, as a plain parent would.
void start_and_wait(const std::string &program)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    char command_line[] = "zfax";
    ASSERT_TRUE(CreateProcessA(program.c_str(), command_line, nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST(WindowsLaunch, CtrlCWhileTheChildRunsIsLeftToTheChild)
{
    // The child raises Ctrl-C on the console it shares with us and keeps
    // running for a second after it; the launch lets the key pass by, so
    // neither this program's default handling nor an earlier handler of its
    // own sees it. Once the child has ended, Ctrl-C is ours again.
    ASSERT_TRUE(wintest::own_console()) << "no console for control events";
    Probe probe;
    probe.install("zfax.exe");
    ASSERT_TRUE(SetConsoleCtrlHandler(previous_owner, TRUE));
    SetEnvironmentVariableA("PROBE_CTRL_C", "1");

    // The same child started by a plain parent, before and after the launch:
    // its Ctrl-C must reach us then, or this console cannot show anything.
    // (Wine's console, when CTest runs the test without -V, passes a child's
    // event on to its parent only now and then.)
    auto plain_start_reaches_us = [&probe] {
        g_owner_calls = 0;
        start_and_wait(probe.dir.at("zfax.exe"));
        for (int i = 0; i < 100 && g_owner_calls.load() == 0; ++i)
            Sleep(10);
        return g_owner_calls.load() == 1;
    };
    const bool before = plain_start_reaches_us();

    g_owner_calls = 0;
    const int result = dos::launch(probe.dir.at("zfax").c_str(), "zfax", "");
    // A control event is handled on a thread of its own; give a late one
    // the time to show before counting.
    Sleep(500);
    const int during_launch = g_owner_calls.load();

    const bool after = plain_start_reaches_us();
    SetEnvironmentVariableA("PROBE_CTRL_C", nullptr);
    if (!before || !after) {
        SetConsoleCtrlHandler(previous_owner, FALSE);
        GTEST_SKIP() << "this console does not pass a child's Ctrl-C to its parent reliably";
    }
    EXPECT_EQ(result, 0) << "the child could not raise Ctrl-C (97) or was ended by it";
    EXPECT_EQ(during_launch, 0);

    g_owner_calls = 0;
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    for (int i = 0; i < 1000 && g_owner_calls.load() == 0; ++i)
        Sleep(10);
    EXPECT_EQ(g_owner_calls.load(), 1);
    SetConsoleCtrlHandler(previous_owner, FALSE);
}

TEST(WindowsEnvironment, EntriesSetReachTheProgramAndItsChildren)
{
    Probe probe;
    probe.install("bgfax.exe");
    static char entry[] = "BGFAX=C:\\FAX\\BGFAX.CFG";
    ASSERT_EQ(dos::put_env(entry), 0);
    ASSERT_NE(dos::get_env("BGFAX"), nullptr);
    EXPECT_STREQ(dos::get_env("BGFAX"), "C:\\FAX\\BGFAX.CFG");
    ASSERT_EQ(dos::launch(probe.dir.at("bgfax").c_str(), "bgfax", ""), 0);
    Report r;
    ASSERT_TRUE(probe.ran(r));
    EXPECT_EQ(r.bgfax, "C:\\FAX\\BGFAX.CFG");

    // "NAME=" leaves the entry there with an empty value, for the program
    // and its children alike (the C run-time alone could not hold it).
    static char empty[] = "BGFAX=";
    ASSERT_EQ(dos::put_env(empty), 0);
    ASSERT_NE(dos::get_env("BGFAX"), nullptr);
    EXPECT_STREQ(dos::get_env("BGFAX"), "");
    ASSERT_EQ(dos::launch(probe.dir.at("bgfax").c_str(), "bgfax", ""), 0);
    ASSERT_TRUE(probe.ran(r));
    EXPECT_EQ(r.bgfax, "");
    EXPECT_EQ(dos::get_env("NO_SUCH_ENTRY_HERE"), nullptr);

    // A value longer than any small buffer comes back whole.
    static std::string long_entry = "BGFAX=" + std::string(1000, 'L');
    ASSERT_EQ(dos::put_env(&long_entry[0]), 0);
    EXPECT_EQ(std::string(dos::get_env("BGFAX")), std::string(1000, 'L'));
    static char reset[] = "BGFAX=";
    dos::put_env(reset);

    static char no_name[] = "=value";
    static char no_equals[] = "BGFAX";
    EXPECT_EQ(dos::put_env(no_name), -1);
    EXPECT_EQ(dos::put_env(no_equals), -1);
}

TEST(WindowsConsole, BytesUnchangedAndNoClearingIntoAFile)
{
    // The probe writes through the layer's console with its output
    // redirected to a file: no "\r" is added to a "\n", and the clearing
    // writes nothing, since the output is no console.
    ScratchDir dir;
    const std::string out = dir.at("out.bin");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = file;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    SetEnvironmentVariableA("PROBE_CONSOLE", "1");
    char command_line[] = "probe";
    const BOOL started = CreateProcessA(PROBE_PATH, command_line, nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("PROBE_CONSOLE", nullptr);
    CloseHandle(file);
    ASSERT_TRUE(started);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(read_bytes(out), std::string("line\nCR LF\r\nEOF \x1a end!"));
}

} // namespace
