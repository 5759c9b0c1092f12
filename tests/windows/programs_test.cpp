// FAXPOST.EXE and QHOUR.EXE as black boxes on Windows: each run in a scratch
// site with its own current folder, environment and redirected output, the
// fax packages answered by the stand-in program (fax-standin.exe) copied in
// under their names. The POSIX black-box harnesses cannot be built for
// Windows; these runs cover the main paths of both programs here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../faxpost/usage_text.h"
#include "../qhour/usage_text.h"
#include "scratch.h"

namespace {

using wintest::ScratchDir;
using wintest::start_and_wait;
using wintest::write_file;

struct Result {
    DWORD status;     // the program's exit status
    std::string out;  // what it wrote to standard output
};

// Env: entries set for one run, put back as they were afterwards.
struct Env {
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<bool> had;

    void set(const char *name, const std::string &value)
    {
        char old[8192];
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
        had.push_back(!(n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND));
        saved.emplace_back(name, std::string(old, n < sizeof old ? n : 0));
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~Env()
    {
        for (size_t i = saved.size(); i-- > 0;)
            SetEnvironmentVariableA(saved[i].first.c_str(),
                                    had[i] ? saved[i].second.c_str() : nullptr);
    }
};

// run: PROGRAM started with the command line "NAME ARGS" in folder CWD, its
// output in a file of the scratch folder.
Result run(const ScratchDir &dir, const char *program, const std::string &command_line,
           const std::string &cwd)
{
    const std::string out_path = dir.at("stdout.bin");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Result r = {0xFFFFFFFF, ""};
    if (out == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create " << out_path;
        return r;
    }
    r.status = start_and_wait(program, command_line, cwd, out, GetStdHandle(STD_ERROR_HANDLE));
    r.out = read_bytes(out_path);
    return r;
}

// run_into_closed_pipe: PROGRAM as in run(), but its standard output is a
// pipe whose reader has gone away before it starts, as when the program
// reading its output ("| more", a log collector) has ended. Every write
// fails; Windows raises no signal for that. Returns the exit status.
DWORD run_into_closed_pipe(const char *program, const std::string &command_line,
                           const std::string &cwd)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        ADD_FAILURE() << "cannot make a pipe";
        return 0xFFFFFFFF;
    }
    CloseHandle(read_end);
    return start_and_wait(program, command_line, cwd, write_end, write_end);
}

// level_at: QHOUR's error level for the UTC time T (TZ=UTC0): 10 x hour +
// minute / 6.
unsigned level_at(uint32_t t)
{
    const unsigned of_day = t % 86400;
    return (of_day / 3600) * 10 + (of_day / 60 % 60) / 6;
}

// stamp_of: the time stamp held in QHOUR.TIM's four bytes, low byte first.
uint32_t stamp_of(const std::string &tim)
{
    uint32_t stamp = 0;
    for (int i = 3; i >= 0; --i)
        stamp = (stamp << 8) | static_cast<unsigned char>(tim[static_cast<size_t>(i)]);
    return stamp;
}

bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool starts_with(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// set_age: the file's last-write time DAYS days before now.
void set_age(const std::string &path, int days)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER u;
    u.LowPart = now.dwLowDateTime;
    u.HighPart = now.dwHighDateTime;
    u.QuadPart -= static_cast<ULONGLONG>(days) * 86400ULL * 10000000ULL;
    FILETIME then;
    then.dwLowDateTime = u.LowPart;
    then.dwHighDateTime = u.HighPart;
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
    CloseHandle(h);
}

const char kNoticePrefix[] = "\x01r\x01hVelmar FAX:\x01y ";

// Site: a host BBS node for FAXPOST: SBBSCTRL\..\DATA\MSGS for the notices,
// the node folder where the pending-fax list lies, and a fax program folder.
struct Site {
    ScratchDir dir;
    std::string node = dir.at("NODE");
    std::string fax = dir.at("FAX");
    std::string msgs = dir.at("SBBS\\DATA\\MSGS");
    std::string log = dir.at("standin.log");
    Env env;

    Site()
    {
        for (const char *sub : {"NODE", "FAX", "SBBS", "SBBS\\CTRL", "SBBS\\DATA", "SBBS\\DATA\\MSGS"})
            CreateDirectoryA(dir.at(sub).c_str(), nullptr);
        env.set("SBBSCTRL", dir.at("SBBS\\CTRL"));
        env.set("STANDIN_LOG", log);
        env.set("TZ", "UTC0");
    }

    void package(const char *name)
    {
        ASSERT_TRUE(CopyFileA(STANDIN_PATH, (fax + "\\" + name).c_str(), FALSE)) << name;
    }

    void plan(const std::string &actions)
    {
        write_file(dir.at("plan.txt"), actions);
        env.set("STANDIN_PLAN", dir.at("plan.txt"));
    }

    Result faxpost(const std::string &args)
    {
        return run(dir, FAXPOST_PATH, "FAXPOST " + args, node);
    }

    // starts: the stand-in's log, one line per start, fields split at TAB.
    std::vector<std::vector<std::string>> starts() const
    {
        std::vector<std::vector<std::string>> out;
        for (const std::string &line : lines_of(read_bytes(log))) {
            std::vector<std::string> fields;
            size_t start = 0;
            for (;;) {
                const size_t tab = line.find('\t', start);
                fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos
                                                                             : tab - start));
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            out.push_back(fields);
        }
        return out;
    }
};

TEST(WindowsFaxpost, UsageScreenBytes)
{
    ScratchDir dir;
    const Result r = run(dir, FAXPOST_PATH, "FAXPOST /?", dir.path());
    EXPECT_TRUE(starts_with(r.out, "\r\nVelmar FAX Callout Utility ")) << r.out;
    EXPECT_TRUE(ends_with(r.out, kFaxpostUsage)) << r.out;
    // Output into a file: no screen clearing bytes, no "\r" added.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find("\r\r"), std::string::npos);
}

TEST(WindowsFaxpost, Type0RetriesThroughTheStandInAndNotifiesOnce)
{
    Site site;
    site.package("zfax.exe");
    site.plan("exit 40\nexit 255\nexit 0\n");
    write_file(site.node + "\\FAXPEND.LST", "42\r\nC:\\DOCS\\LETTER.TXT\r\n555-1234\r\n");

    const Result r = site.faxpost(site.fax + " /T=0");
    EXPECT_EQ(r.status, 0u) << r.out;
    EXPECT_FALSE(exists(site.node + "\\FAXPEND.LST"));

    const auto starts = site.starts();
    ASSERT_EQ(starts.size(), 3u) << read_bytes(site.log);
    for (const auto &s : starts) {
        ASSERT_GE(s.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + 4),
                  (std::vector<std::string>{"zfax", "1", "C:\\DOCS\\LETTER.TXT", "555-1234"}));
        EXPECT_EQ(s[4], "cwd=" + site.node);
    }

    const std::string notices = read_bytes(site.msgs + "\\0042.MSG");
    const auto lines = lines_of(notices);
    ASSERT_EQ(lines.size(), 1u) << notices;
    EXPECT_TRUE(starts_with(notices, std::string(kNoticePrefix) + "Your FAX was SENT on "))
        << notices;
    EXPECT_TRUE(ends_with(notices, "\r\n"));
}

TEST(WindowsFaxpost, MissingPackageGivesTheFailedNoticeAtOnce)
{
    Site site;
    write_file(site.node + "\\FAXPEND.LST", "7\r\nLETTER.TXT\r\n555-1234\r\n");
    const Result r = site.faxpost(site.fax + "\\ /T=1 /A=5");
    EXPECT_EQ(r.status, 0u) << r.out;
    EXPECT_EQ(read_bytes(site.msgs + "\\0007.MSG"),
              std::string(kNoticePrefix) + "Your FAX attempt FAILED!  Please try again.\r\n");
}

TEST(WindowsFaxpost, Type7ChildrenSeeBgfax)
{
    Site site;
    site.package("makefax.exe");
    site.package("bgfax.exe");
    write_file(site.node + "\\FAXPEND.LST", "3\r\nC:\\DOCS\\MEMO.TXT\r\n5551234\r\n");

    const Result r = site.faxpost(site.fax + "\\ /T=7");
    EXPECT_EQ(r.status, 0u) << r.out;
    const auto starts = site.starts();
    ASSERT_EQ(starts.size(), 3u) << read_bytes(site.log);
    EXPECT_EQ(starts[0][0], "makefax");
    EXPECT_EQ(starts[1][0], "bgfax");
    EXPECT_EQ(starts[1][1], "/INIT");
    EXPECT_EQ(starts[2][0], "bgfax");
    for (const auto &s : starts)
        EXPECT_EQ(s.back(), "BGFAX=" + site.fax) << s[0];
    EXPECT_TRUE(starts_with(read_bytes(site.msgs + "\\0003.MSG"),
                            std::string(kNoticePrefix) + "Your FAX was attempted on "));
}

TEST(WindowsFaxpost, PurgeDeletesStaleOrdinaryFilesOnly)
{
    Site site;
    const std::string infile = site.node + "\\INFILE";
    CreateDirectoryA(infile.c_str(), nullptr);
    CreateDirectoryA((infile + "\\SUB").c_str(), nullptr);
    for (const char *name : {"old1.tif", "old2.tif", "today.tif", "hidden.tif", "system.tif",
                             "locked.tif", "SUB\\inner.tif"}) {
        write_file(infile + "\\" + name, "x");
        if (std::strcmp(name, "today.tif") != 0)
            set_age(infile + "\\" + name, 5);
    }
    SetFileAttributesA((infile + "\\hidden.tif").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA((infile + "\\system.tif").c_str(), FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesA((infile + "\\locked.tif").c_str(), FILE_ATTRIBUTE_READONLY);
    // A list with no request: the run still purges.
    write_file(site.node + "\\FAXPEND.LST", "42\r\n");

    const Result r = site.faxpost(site.fax + "\\");
    EXPECT_EQ(r.status, 2u) << r.out;
    EXPECT_FALSE(exists(infile + "\\old1.tif"));
    EXPECT_FALSE(exists(infile + "\\old2.tif"));
    for (const char *kept : {"today.tif", "hidden.tif", "system.tif", "locked.tif", "SUB\\inner.tif"})
        EXPECT_TRUE(exists(infile + "\\" + kept)) << kept;
}

TEST(WindowsFaxpost, ExitStatusKeepsTheLowEightBitsOfThePurgeCount)
{
    // Windows hands a program's whole exit code to its caller; the batch
    // file must see what it saw under DOS: 260 files purged give 4.
    Site site;
    const std::string infile = site.node + "\\INFILE";
    CreateDirectoryA(infile.c_str(), nullptr);
    for (int i = 0; i < 260; ++i) {
        const std::string file = infile + "\\F" + std::to_string(i) + ".TIF";
        write_file(file, "x");
        set_age(file, 3);
    }
    write_file(site.node + "\\FAXPEND.LST", "42\r\n");
    const Result r = site.faxpost(site.fax + "\\");
    EXPECT_EQ(r.status, 4u) << r.out;
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((infile + "\\*.TIF").c_str(), &fd);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a stale file was left";
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
}

TEST(WindowsFaxpost, ListFoundWhateverItsCaseButNotWhenHidden)
{
    Site site;
    site.package("zfax.exe");
    write_file(site.node + "\\faxpend.lst", "42\r\nDOC.TXT\r\n555\r\n");
    Result r = site.faxpost(site.fax + "\\ /T=0");
    EXPECT_EQ(r.status, 0u) << r.out;
    EXPECT_FALSE(exists(site.node + "\\faxpend.lst"));
    EXPECT_EQ(site.starts().size(), 1u);

    // Hidden or system: the search for the list does not see it, and the run
    // ends quietly, as with no list at all.
    for (DWORD attribute : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
        DeleteFileA(site.log.c_str());
        write_file(site.node + "\\FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
        SetFileAttributesA((site.node + "\\FAXPEND.LST").c_str(), attribute);
        r = site.faxpost(site.fax + "\\ /T=0");
        EXPECT_EQ(r.status, 0u) << r.out;
        EXPECT_TRUE(exists(site.node + "\\FAXPEND.LST"));
        EXPECT_TRUE(site.starts().empty());
        SetFileAttributesA((site.node + "\\FAXPEND.LST").c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((site.node + "\\FAXPEND.LST").c_str());
    }
}

TEST(WindowsFaxpost, ReadOnlyListIsLeftForALaterRun)
{
    // Windows itself refuses to delete it (Wine too, root or not).
    Site site;
    site.package("zfax.exe");
    const std::string list = "42\r\nDOC.TXT\r\n555\r\n";
    write_file(site.node + "\\FAXPEND.LST", list);
    SetFileAttributesA((site.node + "\\FAXPEND.LST").c_str(), FILE_ATTRIBUTE_READONLY);
    const Result r = site.faxpost(site.fax + "\\ /T=0");
    EXPECT_EQ(r.status, 36u) << r.out;
    EXPECT_TRUE(ends_with(r.out, "\aERROR: Unable to delete FAXPEND.LST")) << r.out;
    EXPECT_EQ(read_bytes(site.node + "\\FAXPEND.LST"), list);
    EXPECT_TRUE(site.starts().empty());
    EXPECT_FALSE(exists(site.msgs + "\\0042.MSG"));
}

TEST(WindowsFaxpost, MissingMsgsFolderIsReportedAndNotCreated)
{
    Site site;
    site.package("zfax.exe");
    RemoveDirectoryA(site.msgs.c_str());
    write_file(site.node + "\\FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
    const Result r = site.faxpost(site.fax + "\\ /T=0");
    EXPECT_EQ(r.status, 0u) << r.out;
    const std::string error = "\aError opening/creating " + site.dir.at("SBBS\\CTRL") +
                              "\\..\\DATA\\MSGS\\0042.MSG for create/append access\r\n";
    EXPECT_TRUE(ends_with(r.out, error)) << r.out;
    EXPECT_FALSE(exists(site.msgs));
}

TEST(WindowsFaxpost, ShellSyntaxInAFaxNumberRunsNothing)
{
    // No command interpreter stands between FAXPOST and the package: what a
    // fax number holds reaches the package as one word, and nothing runs. A
    // number with blanks, which would be several words, reaches no package.
    Site site;
    site.package("zfax.exe");
    write_file(site.node + "\\FAXPEND.LST",
               "42\r\nDOC.TXT\r\n555&echo&x>PWNED.TXT|ver\r\nDOC.TXT\r\n555&echo x>PWNED.TXT|ver\r\n");
    const Result r = site.faxpost(site.fax + "\\ /T=0");
    EXPECT_EQ(r.status, 0u) << r.out;
    const auto starts = site.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(starts[0].begin(), starts[0].begin() + 4),
              (std::vector<std::string>{"zfax", "1", "DOC.TXT", "555&echo&x>PWNED.TXT|ver"}));
    EXPECT_TRUE(ends_with(r.out, "\aERROR: Request 2 not sent: its fax number holds a blank or a tab\r\n"))
        << r.out;
    EXPECT_FALSE(exists(site.node + "\\PWNED.TXT"));
    EXPECT_FALSE(exists(site.fax + "\\PWNED.TXT"));
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size())
        ++n;
    return n;
}

TEST(WindowsFaxpost, CallerFieldsThatWouldAddWordsOrOptionsStartNothing)
{
    // A Windows package's C run-time would read these words and options as
    // readily as a DOS one: such requests reach no package; the others go
    // on as usual, whatever the type.
    struct Fields {
        const char *doc, *number;
        const char *refusal;   // the reason on the screen; null: sent
    };
    const Fields fields[] = {
        {"DOC.TXT", "5551234", nullptr},
        {"DOC.TXT", "5559999 /X", "its fax number holds a blank or a tab"},
        {"DOC.TXT", "/ERASE:ALL", "its fax number begins with '/' or '-'"},
        {"DOC.TXT", "-it", "its fax number begins with '/' or '-'"},
        {"MY DOC.TXT", "5551234", "its document path holds a blank or a tab"},
        {"  LEAD.TXT", "  5550000", nullptr},
        // A quote, which the package's C run-time drops: "-it would be -it.
        {"DOC.TXT", "\"-it", "its fax number holds '\"'"},
        {"DOC.TXT", "\"/ERASE:ALL", "its fax number holds '\"'"},
        {"\"-it", "5551234", "its document path holds '\"'"},
        {"DOC\".TXT", "5551234", "its document path holds '\"'"},
        // A document path that starts like an option, as the number may not.
        {"-it", "5551234", "its document path begins with '/' or '-'"},
        {"/ERASE:ALL", "5551234", "its document path begins with '/' or '-'"},
    };
    const struct { int type; std::vector<std::string> packages; } types[] = {
        {0, {"zfax.exe"}}, {1, {"zfax.exe"}}, {2, {"bitfax.exe"}},
        {3, {"convert.exe", "qld001.exe"}}, {4, {"convert.exe", "ccomsend.exe"}},
        {5, {"convert.exe", "sendafax.exe"}}, {6, {"sendfax.exe"}},
        {7, {"makefax.exe", "bgfax.exe"}},
    };
    const size_t starts_per_request[] = {1, 1, 1, 2, 2, 2, 1, 3};
    for (const auto &t : types) {
        SCOPED_TRACE("type " + std::to_string(t.type));
        Site site;
        for (const std::string &package : t.packages)
            site.package(package.c_str());
        std::string list = "42\r\n";
        for (const Fields &f : fields)
            list += std::string(f.doc) + "\r\n" + f.number + "\r\n";
        write_file(site.node + "\\FAXPEND.LST", list);
        const Result r = site.faxpost(site.fax + "\\ /T=" + std::to_string(t.type));
        EXPECT_EQ(r.status, 0u) << r.out;
        size_t sent = 0, refused = 0;
        for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
            const std::string shown = "\aERROR: Request " + std::to_string(i + 1) + " not sent: ";
            if (fields[i].refusal == nullptr) {
                ++sent;
                EXPECT_EQ(r.out.find(shown), std::string::npos) << r.out;
            } else {
                ++refused;
                EXPECT_NE(r.out.find(shown + fields[i].refusal + "\r\n"), std::string::npos)
                    << "request " << i + 1 << "\n" << r.out;
            }
        }
        EXPECT_EQ(site.starts().size(), sent * starts_per_request[t.type]) << read_bytes(site.log);
        for (const auto &start : site.starts())
            for (const std::string &word : start)
                EXPECT_TRUE(word.find("/X") == std::string::npos && word.find("-it") == std::string::npos &&
                            word.find("ERASE") == std::string::npos && word != "MY" &&
                            word.find('"') == std::string::npos)
                    << word;
        const std::string notices = read_bytes(site.msgs + "\\0042.MSG");
        if (t.type <= 1) {
            EXPECT_EQ(count_of(notices, "Your FAX was SENT on "), sent) << notices;
            EXPECT_EQ(count_of(notices, "Your FAX attempt FAILED!"), refused) << notices;
        } else {
            EXPECT_EQ(count_of(notices, "Your FAX was attempted on "), sent + refused) << notices;
        }
    }
}

// An earlier owner of Ctrl-C in the test program: it takes the event, so the
// test lives, and it is no flag that FAXPOST could inherit.
BOOL WINAPI keep_test_alive(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

TEST(WindowsFaxpost, CtrlCFromThePackageLeavesFaxpostGoing)
{
    // The package raises Ctrl-C on the console it shares with FAXPOST and
    // ends with 40 (retry), then 0: FAXPOST lets the key pass while the
    // package runs, so it lives on to the second attempt and the notice.
    ASSERT_TRUE(wintest::own_console()) << "no console for control events";
    ASSERT_TRUE(SetConsoleCtrlHandler(keep_test_alive, TRUE));
    Site site;
    site.package("zfax.exe");
    site.plan("sigint-parent exit 40\nexit 0\n");
    write_file(site.node + "\\FAXPEND.LST", "42\r\nDOC.TXT\r\n555\r\n");
    const Result r = site.faxpost(site.fax + "\\ /T=0");
    SetConsoleCtrlHandler(keep_test_alive, FALSE);
    EXPECT_EQ(r.status, 0u) << "FAXPOST ended by Ctrl-C? status " << std::hex << r.status;
    EXPECT_EQ(site.starts().size(), 2u);
    EXPECT_TRUE(starts_with(read_bytes(site.msgs + "\\0042.MSG"),
                            std::string(kNoticePrefix) + "Your FAX was SENT on "));
}

TEST(WindowsFaxpost, HelpAndVersionAsTheFirstArgument)
{
    Site site;
    write_file(site.node + "\\FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
    Result r = site.faxpost("--help " + site.fax);
    EXPECT_EQ(r.status, 0u);
    EXPECT_TRUE(ends_with(r.out, kFaxpostUsage)) << r.out;
    r = site.faxpost("--version");
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.out, "faxpost (Velmar BBS tools) 1.0.0\n");
    EXPECT_TRUE(exists(site.node + "\\FAXPEND.LST"));
}

// The set-up check through the Windows bodies: the program a launch would
// start, the message folder, the list and the purge, and nothing changed.
TEST(WindowsFaxpost, CheckReportsWithoutTouchingAnything)
{
    Site site;
    site.package("zfax.exe");
    const std::string list = "42\r\nA.TXT\r\n555\r\nB.TXT\r\n/X\r\n";
    write_file(site.node + "\\FAXPEND.LST", list);
    CreateDirectoryA((site.node + "\\INFILE").c_str(), nullptr);
    write_file(site.node + "\\INFILE\\OLD.TIF", "old");
    set_age(site.node + "\\INFILE\\OLD.TIF", 3);

    Result r = site.faxpost("--check " + site.fax + " /T=0");
    EXPECT_EQ(r.status, 0u) << r.out;
    std::vector<std::string> lines = lines_of(r.out);
    auto has = [&](const std::string &prefix, const std::string &suffix) {
        for (const auto &l : lines)
            if (starts_with(l, prefix) && ends_with(l, suffix))
                return true;
        return false;
    };
    EXPECT_TRUE(has("program zfax: \"" + site.fax + "\\zfax.", "\", startable")) << r.out;
    EXPECT_TRUE(has("message folder: ", ": a folder, writable by this user")) << r.out;
    EXPECT_TRUE(has("FAXPEND.LST: present, user 42, 2 requests, 1 would be refused, 0 left out", ""))
        << r.out;
    EXPECT_TRUE(has("request 2 would be refused: its fax number begins with '/' or '-'", "")) << r.out;
    EXPECT_TRUE(has("INFILE: ", ": the purge would delete 1 file now")) << r.out;
    EXPECT_EQ(read_bytes(site.node + "\\FAXPEND.LST"), list);
    EXPECT_TRUE(exists(site.node + "\\INFILE\\OLD.TIF"));
    EXPECT_TRUE(site.starts().empty());

    r = site.faxpost("--check " + site.fax + " /T=7");
    EXPECT_EQ(r.status, 1u) << r.out;
    lines = lines_of(r.out);
    EXPECT_TRUE(has("program makefax: missing: no makefax, makefax.COM or makefax.EXE in ", ""))
        << r.out;
}

// The run record, and the screen just as without it.
TEST(WindowsFaxpost, RunRecordOfARefusedAndASentFax)
{
    Site site;
    site.package("zfax.exe");
    write_file(site.node + "\\FAXPEND.LST", "42\r\nA.TXT\r\n-it\r\nB.TXT\r\n555\r\n");
    site.env.set("FAXPOST_LOG", site.dir.at("faxpost.log"));
    const Result r = site.faxpost(site.fax + " /T=1");
    EXPECT_EQ(r.status, 0u) << r.out;
    EXPECT_TRUE(ends_with(r.out, "\aERROR: Request 1 not sent: its fax number begins with '/' or '-'\r\n"))
        << r.out;
    const auto record = lines_of(read_bytes(site.dir.at("faxpost.log")));
    ASSERT_FALSE(record.empty());
    bool refused = false, started = false;
    for (const auto &l : record) {
        refused = refused || ends_with(l, ": request 1 refused: its fax number begins with '/' or '-'; nothing started");
        started = started || ends_with(l, " with \"sf B.TXT 555\": exit code 0");
    }
    EXPECT_TRUE(refused) << read_bytes(site.dir.at("faxpost.log"));
    EXPECT_TRUE(started) << read_bytes(site.dir.at("faxpost.log"));
    EXPECT_TRUE(ends_with(record.back(), ": end: status 0"));
}

TEST(WindowsQhour, HelpAndVersionNeverWait)
{
    ScratchDir dir;
    Result r = run(dir, QHOUR_PATH, "QHOUR --help", dir.path());
    EXPECT_EQ(r.status, 0u);
    EXPECT_TRUE(ends_with(r.out, kQhourUsage)) << r.out;
    r = run(dir, QHOUR_PATH, "QHOUR --version", dir.path());
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.out, "qhour (Velmar BBS tools) 1.0.0\n");
    EXPECT_FALSE(exists(dir.at("QHOUR.TIM")));
}

TEST(WindowsFaxpost, ClosedOutputPipeLeavesEveryRequestAndThePurgeDone)
{
    // Output that cannot be written is dropped: both requests are sent and
    // noted, the stale file purged, and the status is the purge count.
    Site site;
    site.package("zfax.exe");
    write_file(site.node + "\\FAXPEND.LST",
               "42\r\nA.TXT\r\n5551234\r\nB.TXT\r\n5554321\r\n");
    const std::string infile = site.node + "\\INFILE";
    CreateDirectoryA(infile.c_str(), nullptr);
    write_file(infile + "\\OLD.TIF", "x");
    set_age(infile + "\\OLD.TIF", 5);

    const DWORD status =
        run_into_closed_pipe(FAXPOST_PATH, "FAXPOST " + site.fax + "\\ /T=0", site.node);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(site.starts().size(), 2u);
    const auto notices = lines_of(read_bytes(site.msgs + "\\0042.MSG"));
    ASSERT_EQ(notices.size(), 2u);
    for (const std::string &notice : notices)
        EXPECT_TRUE(starts_with(notice, std::string(kNoticePrefix) + "Your FAX was SENT on "))
            << notice;
    EXPECT_FALSE(exists(site.node + "\\FAXPEND.LST"));
    EXPECT_FALSE(exists(infile + "\\OLD.TIF"));
}

TEST(WindowsQhour, ClosedOutputPipeLeavesTheWaitAndItsTimeFileDone)
{
    ScratchDir dir;
    Env env;
    env.set("TZ", "UTC0");
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t last_run = before - 3600 - 61;   // long past: no wait
    const unsigned char stored[4] = {
        static_cast<unsigned char>(last_run), static_cast<unsigned char>(last_run >> 8),
        static_cast<unsigned char>(last_run >> 16), static_cast<unsigned char>(last_run >> 24)};
    write_file(dir.at("QHOUR.TIM"), std::string(reinterpret_cast<const char *>(stored), 4));

    const DWORD status = run_into_closed_pipe(QHOUR_PATH, "QHOUR", dir.path());
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_TRUE(status == level_at(before) || status == level_at(after)) << "status " << status;
    const std::string tim = read_bytes(dir.at("QHOUR.TIM"));
    ASSERT_EQ(tim.size(), 4u);
    const uint32_t finish = stamp_of(tim);
    EXPECT_GE(finish, before);
    EXPECT_LE(finish, after);
}

TEST(WindowsQhour, UsageScreenBytes)
{
    ScratchDir dir;
    const Result r = run(dir, QHOUR_PATH, "QHOUR /?", dir.path());
    EXPECT_TRUE(starts_with(r.out, "\r\nVelmar Wait  ")) << r.out;
    EXPECT_TRUE(ends_with(r.out, kQhourUsage)) << r.out;
    EXPECT_FALSE(exists(dir.at("QHOUR.TIM")));
}

TEST(WindowsQhour, LongPauseEndsAtOnceWithTheTimeOfDayAndStoresTheFinish)
{
    // TZ=UTC0: local time is UTC, and a time stamp is plain Unix time.
    ScratchDir dir;
    Env env;
    env.set("TZ", "UTC0");
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t last_run = before - 3600 - 61;
    const unsigned char stored[4] = {
        static_cast<unsigned char>(last_run), static_cast<unsigned char>(last_run >> 8),
        static_cast<unsigned char>(last_run >> 16), static_cast<unsigned char>(last_run >> 24)};
    write_file(dir.at("QHOUR.TIM"), std::string(reinterpret_cast<const char *>(stored), 4));

    const Result r = run(dir, QHOUR_PATH, "QHOUR", dir.path());
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));

    // The error level is 10 x hour + minute / 6 of the clock shown last.
    EXPECT_TRUE(r.status == level_at(before) || r.status == level_at(after))
        << "status " << r.status << "\n" << r.out;

    char last_line[40];
    const unsigned of_day = last_run % 86400;
    std::snprintf(last_line, sizeof last_line, "Last Run     %02u:%02u:%02u\r\n", of_day / 3600,
                  of_day / 60 % 60, of_day % 60);
    EXPECT_NE(r.out.find(last_line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Current Time "), std::string::npos) << r.out;

    const std::string tim = read_bytes(dir.at("QHOUR.TIM"));
    ASSERT_EQ(tim.size(), 4u);
    const uint32_t finish = stamp_of(tim);
    EXPECT_GE(finish, before);
    EXPECT_LE(finish, after);
}

} // namespace
