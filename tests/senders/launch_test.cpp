// The fax program launch on this system, against the real stand-in program:
// the lookup of the program, the argument words, the result word, the
// environment handed on and the console signals while a child runs.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "dos/environment.h"
#include "dos/process.h"
#include "package_dir.h"

using namespace senders_test;

namespace {

class LaunchTest : public ::testing::Test {
protected:
    Site site;
    fs::path pkg = site.root() / "pkg";
    ScopedEnv log{"STANDIN_LOG", site.log_path().c_str()};
    ScopedEnv no_plan{"STANDIN_PLAN", nullptr};
    ScopedEnv no_exit{"STANDIN_EXIT", nullptr};

    void SetUp() override { fs::create_directories(pkg); }

    // zfax: the DOS program path of the package's zfax.
    std::string zfax() const { return Site::dos_dir(pkg) + "zfax"; }
};

TEST_F(LaunchTest, LookupTakesThePathThenComThenExeRegardlessOfCase)
{
    struct Case {
        std::vector<std::string> files;   // present in the package directory
        const char *started;              // which of them runs, or null
    };
    const Case cases[] = {
        {{"zfax", "zfax.COM", "zfax.EXE"}, "zfax"},
        {{"zfax.COM", "zfax.EXE"}, "zfax.COM"},
        {{"zfax.EXE"}, "zfax.EXE"},
        {{"ZFAX.EXE"}, "ZFAX.EXE"},
        {{"Zfax.com", "zfax.exe"}, "Zfax.com"},
        {{"zfax.BAT"}, nullptr},
        {{"zfax.exe.old", "zfaxx", "xzfax"}, nullptr},
        {{}, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        const fs::path dir = site.root() / ("case" + std::to_string(n++));
        fs::create_directories(dir);
        for (const auto &f : c.files)
            site.install(dir, f);
        fs::remove(site.log_path());

        const int result = dos::launch((Site::dos_dir(dir) + "zfax").c_str(), "zfax", "1 a b");
        const auto starts = site.starts();
        if (c.started == nullptr) {
            EXPECT_EQ(result, -1) << dir;
            EXPECT_TRUE(starts.empty()) << dir;
            continue;
        }
        EXPECT_EQ(result, 0) << c.started;
        ASSERT_EQ(starts.size(), 1u) << c.started;
        EXPECT_EQ(starts[0].exe, (dir / c.started).string());
        EXPECT_EQ(starts[0].argv, (std::vector<std::string>{"zfax", "1", "a", "b"}));
    }
}

TEST_F(LaunchTest, ADirectoryOfThatNameNeverCounts)
{
    fs::create_directories(pkg / "zfax");
    fs::create_directories(pkg / "zfax.COM");
    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", ""), -1);

    site.install(pkg, "zfax.EXE");
    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", ""), 0);
    const auto starts = site.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].exe, (pkg / "zfax.EXE").string());
}

TEST_F(LaunchTest, APathWithAnExtensionIsItsOnlyCandidate)
{
    // No .COM or .EXE goes after an extension that is there already.
    site.install(pkg, "zfax");
    site.install(pkg, "zfax.COM.COM");
    site.install(pkg, "zfax.COM.EXE");
    EXPECT_EQ(dos::launch((zfax() + ".COM").c_str(), "zfax", ""), -1);
    site.install(pkg, "bgfax.exe");
    EXPECT_EQ(dos::launch((Site::dos_dir(pkg) + "BGFAX.EXE").c_str(), "bgfax", ""), 0);
    EXPECT_EQ(site.starts().size(), 1u);
}

// The descriptors of this process that a child may inherit (those without
// close-on-exec), as the stand-in lists them.
std::string inheritable_descriptors()
{
    std::string list;
    for (int fd = 0; fd < 65536; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags == -1 || (flags & FD_CLOEXEC))
            continue;
        if (!list.empty())
            list += ' ';
        list += std::to_string(fd);
    }
    return list;
}

// The child gets what the program had open for it and nothing of the
// launch's own (the pipe that reports a failed start).
TEST_F(LaunchTest, TheChildInheritsNoDescriptorOfTheLaunch)
{
    site.install(pkg, "zfax");
    const fs::path fds = site.root() / "fds";
    ScopedEnv report("STANDIN_FDS", fds.c_str());
    const std::string expected = inheritable_descriptors() + "\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        fs::remove(fds);
        ASSERT_EQ(dos::launch(zfax().c_str(), "zfax", "1 a b"), 0);
        EXPECT_EQ(read_bytes(fds), expected);
    }
    EXPECT_EQ(inheritable_descriptors() + "\n", expected) << "the launch left a descriptor open";
}

TEST_F(LaunchTest, WildcardsOrNoFileNameFail)
{
    site.install(pkg, "zfax");
    site.install(pkg, "zfax.EXE");
    const std::string dir = Site::dos_dir(pkg);
    for (const std::string &path : {dir + "zf?x", dir + "zfa*", dir + "*.*", dir,
                                    dir + ".EXE", dir + ".", dir + "..", std::string()})
        EXPECT_EQ(dos::launch(path.c_str(), "zfax", ""), -1) << path;
    EXPECT_TRUE(site.starts().empty());
}

TEST_F(LaunchTest, PathIsNeverSearched)
{
    const fs::path elsewhere = site.root() / "bin";
    site.install(elsewhere, "zfax");
    site.install(elsewhere, "zfax.EXE");
    ScopedEnv path("PATH", elsewhere.c_str());
    ScopedCwd cwd(site.root());

    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", ""), -1);
    EXPECT_EQ(dos::launch("zfax", "zfax", ""), -1);
    EXPECT_EQ(dos::launch("\\zfax", "zfax", ""), -1);
    EXPECT_TRUE(site.starts().empty());
}

TEST_F(LaunchTest, ACandidateThatCannotRunFailsWithoutTryingTheNext)
{
    // Not executable, whoever runs the test (root included).
    site.install(pkg, "zfax", fs::perms::owner_read | fs::perms::owner_write);
    site.install(pkg, "zfax.COM");
    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", ""), -1);

    // Executable bits on something that is no program.
    write_bytes(pkg / "zfax", "MZ not really a program\r\n");
    fs::permissions(pkg / "zfax", fs::perms::owner_all);
    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", ""), -1);

    EXPECT_TRUE(site.starts().empty());
}

TEST_F(LaunchTest, ExitCodesComeBackAsTheyAre)
{
    // 127 and 255 are the codes a failed exec might be taken for.
    site.install(pkg, "zfax");
    for (int code : {0, 1, 33, 34, 127, 254, 255}) {
        ScopedEnv exit_code("STANDIN_EXIT", std::to_string(code).c_str());
        EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", "1 a b"), code);
    }
    EXPECT_EQ(site.starts().size(), 7u);
}

TEST_F(LaunchTest, AChildEndedByASignalGives256OrMore)
{
    // No core files in the scratch folder from the SIGQUIT case.
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    site.install(pkg, "zfax");
    ScopedEnv plan("STANDIN_PLAN", site.plan_path().c_str());

    // SIGINT and SIGQUIT as well: FAXPOST ignores them while it waits, but
    // the child must get them with their default action.
    for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGQUIT}) {
        site.plan({"signal " + std::to_string(sig)});
        EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", ""), 256 + sig) << sig;
    }
}

TEST_F(LaunchTest, ArgumentStringOf125CharactersRunsAnd126Fails)
{
    site.install(pkg, "zfax");
    // "1 <document> <number>": 125 characters in all.
    const std::string doc(80, 'D');
    const std::string number(42, '5');
    const std::string args125 = "1 " + doc + " " + number;
    ASSERT_EQ(args125.size(), 125u);
    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", args125.c_str()), 0);
    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", (args125 + "5").c_str()), -1);
    // Blanks count as much as anything else.
    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", std::string(126, ' ').c_str()), -1);

    const auto starts = site.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].argv, (std::vector<std::string>{"zfax", "1", doc, number}));
}

TEST_F(LaunchTest, TheArgumentStringIsSplitAtBlanksAndTabsOnly)
{
    site.install(pkg, "sendfax");
    const std::string prog = Site::dos_dir(pkg) + "sendfax";
    struct Case {
        const char *args;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"-it 555-1234 C:\\DOCS\\LETTER.TXT", {"-it", "555-1234", "C:\\DOCS\\LETTER.TXT"}},
        {"  a\t\tb   c \t", {"a", "b", "c"}},
        {"\"quoted words\" 'single'", {"\"quoted", "words\"", "'single'"}},
        {"*.* ~ $HOME %PATH% \\n", {"*.*", "~", "$HOME", "%PATH%", "\\n"}},
    };
    for (const Case &c : cases) {
        fs::remove(site.log_path());
        EXPECT_EQ(dos::launch(prog.c_str(), "sendfax", c.args), 0);
        const auto starts = site.starts();
        ASSERT_EQ(starts.size(), 1u);
        std::vector<std::string> expected{"sendfax"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(starts[0].argv, expected) << c.args;
    }
}

TEST_F(LaunchTest, ShellSyntaxInTheArgumentsReachesTheChildAsPlainWords)
{
    site.install(pkg, "zfax");
    ScopedCwd cwd(site.root());
    const std::string args =
        "1 doc.txt 555;touch${IFS}semi $(touch dollar) `touch tick` a&touch&b |touch>pipe";
    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", args.c_str()), 0);
    const auto starts = site.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].argv,
              (std::vector<std::string>{"zfax", "1", "doc.txt", "555;touch${IFS}semi", "$(touch",
                                        "dollar)", "`touch", "tick`", "a&touch&b",
                                        "|touch>pipe"}));
    // Nothing ran that could have made a file.
    std::vector<std::string> made;
    for (const auto &e : fs::directory_iterator(site.root()))
        made.push_back(e.path().filename().string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"pkg", "standin.log"}));
}

TEST_F(LaunchTest, ARelativeDirectoryIsTakenFromTheCurrentDirectoryAtEachLaunch)
{
    site.install(pkg, "zfax");
    fs::create_directories(site.root() / "elsewhere");
    {
        ScopedCwd cwd(site.root());
        EXPECT_EQ(dos::launch("pkg\\zfax", "zfax", ""), 0);
        EXPECT_EQ(dos::launch("C:pkg\\zfax", "zfax", ""), 0);
        EXPECT_EQ(dos::launch(".\\PKG\\..\\pkg\\zfax", "zfax", ""), 0);
    }
    {
        ScopedCwd cwd(site.root() / "elsewhere");
        EXPECT_EQ(dos::launch("pkg\\zfax", "zfax", ""), -1);
        EXPECT_EQ(dos::launch("..\\pkg\\zfax", "zfax", ""), 0);
    }
    const auto starts = site.starts();
    ASSERT_EQ(starts.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(starts[i].cwd, site.root().string());
        EXPECT_EQ(starts[i].exe, (pkg / "zfax").string());
    }
    EXPECT_EQ(starts[3].cwd, (site.root() / "elsewhere").string());
}

TEST_F(LaunchTest, TheChildGetsTheWholeCurrentEnvironment)
{
    site.install(pkg, "bgfax");
    const std::string prog = Site::dos_dir(pkg) + "bgfax";
    {
        ScopedEnv none("BGFAX", nullptr);
        EXPECT_EQ(dos::launch(prog.c_str(), "bgfax", ""), 0);
    }
    {
        ScopedEnv inherited("BGFAX", "from the parent");
        EXPECT_EQ(dos::launch(prog.c_str(), "bgfax", ""), 0);
        // An entry the program sets for itself reaches the next child.
        static char entry[] = "BGFAX=C:\\BGFAX";
        ASSERT_EQ(dos::put_env(entry), 0);
        EXPECT_EQ(dos::launch(prog.c_str(), "bgfax", ""), 0);
    }
    const auto starts = site.starts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].bgfax, "BGFAX unset");
    EXPECT_EQ(starts[1].bgfax, "BGFAX=from the parent");
    EXPECT_EQ(starts[2].bgfax, "BGFAX=C:\\BGFAX");
}

volatile sig_atomic_t g_sigints = 0;
void count_sigint(int) { g_sigints = g_sigints + 1; }

TEST_F(LaunchTest, CtrlCAtTheConsoleWhileAChildRunsLeavesTheProgramGoing)
{
    site.install(pkg, "zfax");
    ScopedEnv plan("STANDIN_PLAN", site.plan_path().c_str());
    site.plan({"sigint-parent exit 0", "sigint-parent exit 34"});
    // The interrupt is real: it ends a parent that does not sit it out.
    ASSERT_TRUE(site.interrupt_reaches_parent());

    struct sigaction counting, before_int;
    std::memset(&counting, 0, sizeof counting);
    counting.sa_handler = count_sigint;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &counting, &before_int), 0);
    struct sigaction quit_before;
    sigaction(SIGQUIT, nullptr, &quit_before);
    g_sigints = 0;

    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", ""), 0);
    EXPECT_EQ(dos::launch(zfax().c_str(), "zfax", ""), 34);
    // The signals came while they were ignored, and are gone.
    EXPECT_EQ(g_sigints, 0);

    // The previous owners are back exactly.
    struct sigaction now;
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, count_sigint);
    sigaction(SIGQUIT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, quit_before.sa_handler);
    raise(SIGINT);
    EXPECT_EQ(g_sigints, 1);

    sigaction(SIGINT, &before_int, nullptr);
    EXPECT_EQ(site.starts().size(), 2u);
}

TEST_F(LaunchTest, AnIgnoredSigchldInheritedFromTheStarterLosesNoExitCode)
{
    site.install(pkg, "zfax");
    ScopedEnv exit_code("STANDIN_EXIT", "7");
    struct sigaction ignore, before;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGCHLD, &ignore, &before);
    const int result = dos::launch(zfax().c_str(), "zfax", "");
    struct sigaction after;
    sigaction(SIGCHLD, &before, &after);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(after.sa_handler, SIG_IGN);   // put back as it was
}

TEST_F(LaunchTest, AProgramPathLongerThanDosAllowsIsRefused)
{
    // A directory deep enough for a program path of 256 characters.
    fs::path deep = site.root();
    while (Site::dos_dir(deep).size() + 4 < 256)
        deep /= "d";
    site.install(deep, "zfax");
    const std::string prog = Site::dos_dir(deep) + "zfax";
    ASSERT_GE(prog.size(), 256u);
    EXPECT_EQ(dos::launch(prog.c_str(), "zfax", ""), -1);
    EXPECT_TRUE(site.starts().empty());
}

} // namespace
