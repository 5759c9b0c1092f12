// The senders of all eight fax program types through the built faxpost, as
// a black box: a pending-fax list in a scratch folder, the stand-in package
// program in the fax program directory, and what each package start saw, the
// notices in the caller's message file and the files left behind read back.
#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "package_dir.h"

using namespace senders_test;

namespace {

using Words = std::vector<std::string>;

struct Request {
    std::string doc;
    std::string number;
};

class FaxpostTest : public ::testing::Test {
protected:
    Site site;
    ScopedEnv log{"STANDIN_LOG", site.log_path().c_str()};
    ScopedEnv plan_env{"STANDIN_PLAN", site.plan_path().c_str()};
    ScopedEnv no_exit{"STANDIN_EXIT", nullptr};
    // The data directory is SBBSCTRL\..\DATA\, so CTRL itself need not exist.
    ScopedEnv ctrl{"SBBSCTRL", "CTRL"};
    ScopedEnv tz{"TZ", "EST5EDT"};
    ScopedEnv bgfax{"BGFAX", nullptr};
    std::string output;   // what faxpost printed

    void SetUp() override
    {
        fs::create_directories(site.root() / "DATA" / "MSGS");
        site.plan({"exit 0"});
    }

    // install_all: every package program of the type in the directory.
    void install_all(const fs::path &dir, const Words &names)
    {
        for (const auto &n : names)
            site.install(dir, n);
    }

    void queue(const std::vector<Request> &requests, const char *user = "42")
    {
        std::string list = std::string(user) + "\r\n";
        for (const auto &r : requests)
            list += r.doc + "\r\n" + r.number + "\r\n";
        write_bytes(site.root() / "FAXPEND.LST", list);
    }

    // run: faxpost with the arguments, in the scratch folder; its exit status.
    int run(const Words &args)
    {
        const fs::path out = site.root() / "faxpost.out";
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(site.root().c_str()) != 0)
                ::_exit(120);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                ::_exit(121);
            // Both streams in one file, so the order of what faxpost and its
            // packages wrote shows.
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            const int none = ::open("/dev/null", O_RDONLY);
            if (none < 0)
                ::_exit(123);
            ::dup2(none, 0);
            // Nothing else of the test's: whatever else a package finds open
            // came from faxpost.
            for (int other = 3; other < 65536; ++other)
                ::close(other);
            std::vector<char *> argv{const_cast<char *>("faxpost")};
            for (const auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(FAXPOST_PATH, argv.data());
            ::_exit(122);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        output = read_bytes(out);
        fs::remove(out);
        EXPECT_TRUE(WIFEXITED(status)) << "faxpost died";
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // notices: the kinds of the notices in 0042.MSG, in order ("SENT",
    // "FAILED", "attempted"), each checked to be one whole line.
    Words notices(const char *file = "0042.MSG")
    {
        const std::string text = read_bytes(site.root() / "DATA" / "MSGS" / file);
        Words kinds;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                ADD_FAILURE() << "notice without line end: " << text.substr(start);
                break;
            }
            const std::string line = text.substr(start, end - start);
            start = end + 2;
            const std::string prefix = "\x01r\x01hVelmar FAX:\x01y Your FAX ";
            if (line.compare(0, prefix.size(), prefix) != 0) {
                ADD_FAILURE() << "not a notice: " << line;
                continue;
            }
            const std::string rest = line.substr(prefix.size());
            if (rest == "attempt FAILED!  Please try again.")
                kinds.push_back("FAILED");
            else if (rest.compare(0, 12, "was SENT on ") == 0 && rest.size() == 12 + 23)
                kinds.push_back("SENT");
            else if (rest.compare(0, 17, "was attempted on ") == 0 && rest.size() == 17 + 23)
                kinds.push_back("attempted");
            else
                ADD_FAILURE() << "unknown notice: " << rest;
        }
        return kinds;
    }

    // argvs: the argv of every package start so far.
    std::vector<Words> argvs() const
    {
        std::vector<Words> out;
        for (const auto &s : site.starts())
            out.push_back(s.argv);
        return out;
    }

    // files: the names in the scratch folder that a run may have left.
    Words files() const
    {
        Words names;
        for (const auto &e : fs::directory_iterator(site.root())) {
            const std::string n = e.path().filename().string();
            if (n != "pkg" && n != "DATA" && n != "standin.log" &&
                n.rfind("standin.plan", 0) != 0)
                names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// ---- types 0 and 1: zfax, retried --------------------------------------

TEST_F(FaxpostTest, ZfaxSentAtTheFirstAttempt)
{
    install_all(site.root() / "pkg", {"zfax"});
    queue({{"C:\\DOCS\\LETTER.TXT", "555-1234"}});
    EXPECT_EQ(run({"pkg", "/T=0"}), 0);
    EXPECT_EQ(argvs(), (std::vector<Words>{{"zfax", "1", "C:\\DOCS\\LETTER.TXT", "555-1234"}}));
    EXPECT_EQ(notices(), (Words{"SENT"}));

    fs::remove(site.log_path());
    fs::remove(site.root() / "DATA" / "MSGS" / "0042.MSG");
    queue({{"C:\\DOCS\\LETTER.TXT", "555-1234"}});
    EXPECT_EQ(run({"pkg", "/TYPE=1"}), 0);
    EXPECT_EQ(argvs(), (std::vector<Words>{{"zfax", "sf", "C:\\DOCS\\LETTER.TXT", "555-1234"}}));
    EXPECT_EQ(notices(), (Words{"SENT"}));
}

TEST_F(FaxpostTest, ZfaxRetriesFollowTheResultClasses)
{
    install_all(site.root() / "pkg", {"zfax"});
    struct Case {
        Words plan;
        Words options;
        size_t launches;
        const char *notice;
    };
    const Case cases[] = {
        {{"exit 34"}, {}, 10, "FAILED"},                 // the default limit
        {{"exit 34"}, {"/A=3"}, 3, "FAILED"},
        {{"exit 33"}, {"/A=5"}, 1, "FAILED"},
        {{"exit 1"}, {"/A=5"}, 1, "FAILED"},
        {{"exit 40", "exit 40", "exit 0"}, {}, 3, "SENT"},
        {{"exit 255", "signal 9", "signal 2", "exit 0"}, {}, 4, "SENT"},
        {{"exit 40", "exit 12"}, {}, 2, "FAILED"},
        {{"exit 40", "exit 0"}, {"/A=1"}, 1, "FAILED"},  // no attempt left
        {{"exit 0"}, {"/A=0"}, 0, "FAILED"},
        {{"exit 0"}, {"/A=-5"}, 0, "FAILED"},
        {{"exit 0"}, {"/A=65536"}, 0, "FAILED"},         // wraps to 0
    };
    for (const Case &c : cases) {
        fs::remove(site.log_path());
        fs::remove(site.root() / "DATA" / "MSGS" / "0042.MSG");
        site.plan(c.plan);
        queue({{"doc.txt", "5551234"}});
        Words args{"pkg", "/T=0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(run(args), 0);
        const std::string what = c.plan.front() + " " + (c.options.empty() ? "" : c.options[0]);
        EXPECT_EQ(site.starts().size(), c.launches) << what;
        EXPECT_EQ(notices(), (Words{c.notice})) << what;
    }
}

TEST_F(FaxpostTest, ZfaxThatCannotStartFailsAtOnce)
{
    // No zfax at all, a zfax that cannot run, a 126-character argument string.
    queue({{"doc.txt", "1"}});
    EXPECT_EQ(run({"pkg", "/T=0", "/A=3"}), 0);
    EXPECT_EQ(notices(), (Words{"FAILED"}));

    site.install(site.root() / "pkg", "zfax", fs::perms::owner_read);
    site.install(site.root() / "pkg", "zfax.COM");
    queue({{"doc.txt", "1"}}, "7");
    EXPECT_EQ(run({"pkg", "/T=0", "/A=3"}), 0);
    EXPECT_EQ(notices("0007.MSG"), (Words{"FAILED"}));
    EXPECT_TRUE(site.starts().empty());

    site.install(site.root() / "pkg", "zfax");
    // "1 " + 77 + " " + 46 is 126 characters; one less fits.
    const std::string doc(77, 'D');
    queue({{doc, std::string(46, '9')}, {doc, std::string(45, '9')}}, "8");
    EXPECT_EQ(run({"pkg", "/T=0", "/A=3"}), 0);
    EXPECT_EQ(notices("0008.MSG"), (Words{"FAILED", "SENT"}));
    EXPECT_EQ(argvs(), (std::vector<Words>{{"zfax", "1", doc, std::string(45, '9')}}));
}

// The program path holds 255 characters: the directory, its backslash and
// "zfax". Cut at the edge it would name DIR\zfa or DIR\zf - present here, and
// never to be started in zfax's place.
TEST_F(FaxpostTest, AFaxDirectoryTooLongForTheProgramPathStartsNothing)
{
    struct Case {
        size_t length;      // of the directory's name
        const char *decoy;  // a program that a cut path would name
        bool started;
    };
    const Case cases[] = {
        {250, "zfa", true},    // 250 + 1 + 4 = 255: fits
        {251, "zfa", false},   // 256
        {252, "zf", false},    // 257
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        fs::remove(site.log_path());
        fs::remove(site.root() / "DATA" / "MSGS" / "0042.MSG");
        const std::string dir(c.length, 'a');
        site.install(site.root() / dir, c.decoy);
        site.install(site.root() / dir, "zfax");
        queue({{"doc.txt", "1"}});
        EXPECT_EQ(run({dir, "/T=0"}), 0);
        if (c.started) {
            const auto starts = site.starts();
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].exe, (site.root() / dir / "zfax").string());
            EXPECT_EQ(notices(), (Words{"SENT"}));
        } else {
            EXPECT_TRUE(site.starts().empty());
            EXPECT_EQ(notices(), (Words{"FAILED"}));
        }
        fs::remove_all(site.root() / dir);
    }
}

TEST_F(FaxpostTest, EachRequestGetsItsOwnAttemptsAndOneNotice)
{
    install_all(site.root() / "pkg", {"zfax"});
    site.plan({"exit 34", "exit 34", "exit 0", "exit 34", "exit 34", "exit 34"});
    queue({{"a.txt", "1"}, {"b.txt", "2"}, {"c.txt", "3"}});
    EXPECT_EQ(run({"pkg", "/A=3"}), 0);
    // a: 34, 34, 0 sent; b: 34, 34, 34 failed; c: 34 x3 (the last line repeats).
    EXPECT_EQ(site.starts().size(), 9u);
    EXPECT_EQ(notices(), (Words{"SENT", "FAILED", "FAILED"}));
}

TEST_F(FaxpostTest, CtrlCFromThePackageLeavesFaxpostGoing)
{
    install_all(site.root() / "pkg", {"zfax"});
    site.plan({"sigint-parent exit 0"});
    // The interrupt is real: it ends a parent that does not sit it out.
    ASSERT_TRUE(site.interrupt_reaches_parent());
    queue({{"a.txt", "1"}, {"b.txt", "2"}});
    EXPECT_EQ(run({"pkg"}), 0);
    EXPECT_EQ(site.starts().size(), 2u);
    EXPECT_EQ(notices(), (Words{"SENT", "SENT"}));
}

TEST_F(FaxpostTest, WhatFaxpostPrintedComesBeforeWhatThePackagePrints)
{
    // A plan line the stand-in does not know makes it complain on stderr.
    install_all(site.root() / "pkg", {"bitfax"});
    site.plan({"no such action"});
    queue({{"a.txt", "1"}});
    EXPECT_EQ(run({"pkg", "/T=2"}), 0);
    const size_t banner = output.find("Velmar FAX Callout Utility");
    const size_t package = output.find("fax-standin: unknown plan line");
    ASSERT_NE(banner, std::string::npos) << output;
    ASSERT_NE(package, std::string::npos) << output;
    EXPECT_LT(banner, package) << output;
}

// ---- types 2 to 7: fixed sequences ---------------------------------------

struct TypeCase {
    int type;
    Words programs;                 // installed in the fax program directory
    std::vector<Words> expected;    // argv of each start, in order
};

const char kDoc[] = "docs\\letter.txt";
const char kNumber[] = "555-1234";

const TypeCase kTypes[] = {
    {2, {"bitfax"}, {{"bitfax", "-fdocs\\letter.txt", "-p555-1234"}}},
    {3, {"convert", "qld001"},
     {{"convert", kDoc, "/s", "/n"}, {"qld001", "3", "/F:letter.qfx", "/FN:555-1234"}}},
    {4, {"convert", "ccomsend"},
     {{"convert", "/ft", "/p11", kDoc}, {"ccomsend", "letter", "555-1234"}}},
    {5, {"convert", "sendafax"},
     {{"convert", kDoc, "/e", "/n"}, {"sendafax", "letter.001", "555-1234"}}},
    {6, {"sendfax"}, {{"sendfax", "555-1234", kDoc}}},
    {7, {"makefax", "bgfax"},
     {{"makefax", kDoc, "letter.OUT"}, {"bgfax", "/INIT"},
      {"bgfax", "/SEND:14400", "letter.OUT", "555-1234"}}},
};

TEST_F(FaxpostTest, EveryTypeStartsItsProgramsInOrderWhateverTheyReturn)
{
    const fs::path pkg = site.root() / "pkg";
    for (const TypeCase &t : kTypes) {
        // Every program succeeding, failing, or broken off: the same starts.
        for (const Words &plan : {Words{"exit 0"}, Words{"exit 1"}, Words{"signal 9"},
                                  Words{"exit 255"}}) {
            fs::remove_all(pkg);
            fs::remove(site.log_path());
            fs::remove(site.root() / "DATA" / "MSGS" / "0042.MSG");
            install_all(pkg, t.programs);
            site.plan(plan);
            queue({{kDoc, kNumber}});
            EXPECT_EQ(run({"pkg", "/T=" + std::to_string(t.type), "/A=0"}), 0);
            EXPECT_EQ(argvs(), t.expected) << "type " << t.type << ", " << plan[0];
            EXPECT_EQ(notices(), (Words{"attempted"})) << "type " << t.type;
        }
    }
}

// Every package program gets standard input, output and error, and no file
// or pipe of faxpost's: not the list, not a message file, not the launch's.
TEST_F(FaxpostTest, PackagesInheritOnlyTheStandardDescriptors)
{
    const fs::path pkg = site.root() / "pkg";
    const fs::path fds = site.root() / "fds";
    ScopedEnv report("STANDIN_FDS", fds.c_str());
    install_all(pkg, {"zfax", "makefax", "bgfax"});
    site.plan({"exit 40", "exit 0"});
    queue({{kDoc, kNumber}, {kDoc, kNumber}});
    EXPECT_EQ(run({"pkg", "/T=0"}), 0);
    site.plan({"exit 0"});
    queue({{kDoc, kNumber}});
    EXPECT_EQ(run({"pkg", "/T=7"}), 0);
    // zfax twice for the first request, once for the second; then makefax
    // and bgfax twice.
    EXPECT_EQ(read_bytes(fds), "0 1 2\n0 1 2\n0 1 2\n0 1 2\n0 1 2\n0 1 2\n");
}

TEST_F(FaxpostTest, AMissingProgramDoesNotStopTheSequence)
{
    // Only the sending programs are there: the converters cannot start.
    install_all(site.root() / "pkg", {"qld001", "ccomsend", "sendafax", "bgfax"});
    const std::pair<int, size_t> types[] = {{3, 1}, {4, 1}, {5, 1}, {7, 2}};
    for (const auto &t : types) {
        fs::remove(site.log_path());
        queue({{kDoc, kNumber}});
        EXPECT_EQ(run({"pkg", "/T=" + std::to_string(t.first)}), 0);
        EXPECT_EQ(site.starts().size(), t.second) << "type " << t.first;
    }
}

TEST_F(FaxpostTest, TwoRequestsAlternateNoticeAndSend)
{
    install_all(site.root() / "pkg", {"bitfax"});
    queue({{"a.txt", "1"}, {"b.txt", "2"}});
    EXPECT_EQ(run({"pkg", "/T=2"}), 0);
    EXPECT_EQ(argvs(), (std::vector<Words>{{"bitfax", "-fa.txt", "-p1"},
                                           {"bitfax", "-fb.txt", "-p2"}}));
    EXPECT_EQ(notices(), (Words{"attempted", "attempted"}));
}

TEST_F(FaxpostTest, ExtensionTablesTakeTheTextFromTheFirstDot)
{
    install_all(site.root() / "pkg", {"convert", "qld001", "sendfax"});
    struct Case {
        const char *doc;
        bool direct;   // a table entry matches
    };
    const Case cases[] = {
        {"letter.txt", true},
        {"C:\\DOCS\\LETTER.TXT", true},
        {"LETTER.DOC", false},
        {"C:\\FAX.IN\\LETTER.TXT", false},   // ".IN\LETTER.TXT"
        {".\\letter.txt", false},            // ".\letter.txt"
        {"LETTER", false},
        {"letter.tif", true},
        {"letter.tiff", false},
        {"letter.txt.bak", false},
    };
    for (const Case &c : cases) {
        fs::remove(site.log_path());
        queue({{c.doc, "99"}});
        EXPECT_EQ(run({"pkg", "/T=3"}), 0);
        queue({{c.doc, "99"}});
        EXPECT_EQ(run({"pkg", "/T=6"}), 0);
        const auto got = argvs();
        ASSERT_EQ(got.size(), 3u) << c.doc;
        EXPECT_EQ(got[0], c.direct ? (Words{"convert", c.doc, "/s", "/n"})
                                   : (Words{"convert", c.doc, "/x", "/s", "/n"}))
            << c.doc;
        EXPECT_EQ(got[2], c.direct ? (Words{"sendfax", "99", c.doc})
                                   : (Words{"sendfax", "-it", "99", c.doc}))
            << c.doc;
    }
    // The rest of each table, in either case.
    for (const char *ext : {".BMP", ".cap", ".Cut", ".DCX", ".img", ".MAC", ".pcl"}) {
        fs::remove(site.log_path());
        queue({{std::string("x") + ext, "99"}});
        EXPECT_EQ(run({"pkg", "/T=3"}), 0);
        EXPECT_EQ(argvs().at(0).size(), 4u) << ext;
    }
    for (const char *ext : {".PCX", ".epc", ".Fax"}) {
        fs::remove(site.log_path());
        queue({{std::string("x") + ext, "99"}});
        EXPECT_EQ(run({"pkg", "/T=6"}), 0);
        EXPECT_EQ(argvs().at(0).size(), 3u) << ext;
    }
}

TEST_F(FaxpostTest, BaseNamesAreTheFirstEightCharactersOfTheFileName)
{
    install_all(site.root() / "pkg", {"convert", "sendafax"});
    struct Case {
        const char *doc;
        const char *converted;
    };
    const Case cases[] = {
        {"C:\\DOCS\\LONGFILENAME.TXT", "LONGFILE.001"},
        {"  D:/in/Memo.2024.txt", "Memo.202.001"},   // the name runs to the last dot
        {"C:\\FAX.IN\\README", "README.001"},
        {"C:Quarterly", "Quarterl.001"},
        {"C:\\DOCS\\", ".001"},
    };
    for (const Case &c : cases) {
        fs::remove(site.log_path());
        queue({{c.doc, "1"}});
        EXPECT_EQ(run({"pkg", "/T=5"}), 0);
        const auto got = argvs();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1], (Words{"sendafax", c.converted, "1"})) << c.doc;
    }
}

TEST_F(FaxpostTest, ConvertedFilesAreRemovedFromTheCurrentDirectory)
{
    const fs::path docs = site.root() / "docs";
    fs::create_directories(docs);
    struct Case {
        int type;
        Words programs;
        const char *converted;   // what the converter leaves in the current directory
    };
    const Case cases[] = {
        {3, {"convert", "qld001"}, "letter.qfx"},
        {4, {"convert", "ccomsend"}, "letter"},
        {5, {"convert", "sendafax"}, "letter.001"},
        {7, {"makefax", "bgfax"}, "LETTER.OUT"},   // any letter case is the DOS name
    };
    for (const Case &c : cases) {
        install_all(site.root() / "pkg", c.programs);
        // The document and a namesake beside it stay; only the converted
        // file in the current directory goes.
        write_bytes(docs / "letter.txt", "the document");
        write_bytes(docs / c.converted, "not ours");
        write_bytes(site.root() / "letter.txt", "another document");
        site.plan({std::string("create ") + c.converted + " exit 3", "exit 0"});
        queue({{"docs\\letter.txt", "1"}});
        EXPECT_EQ(run({"pkg", "/T=" + std::to_string(c.type)}), 0);
        EXPECT_EQ(files(), (Words{"docs", "letter.txt"})) << "type " << c.type;
        EXPECT_TRUE(fs::exists(docs / c.converted)) << "type " << c.type;
        EXPECT_TRUE(fs::exists(docs / "letter.txt"));
        fs::remove(docs / c.converted);
    }
}

// The converted file's name comes from the caller's document path, so a file
// of that name may be somebody else's: it goes only when this request's
// converter made it or rewrote it. Types 3, 4, 5 and 7; the base name of
// \NOWHERE\NODECFG.TXT names a node file for type 4.
TEST_F(FaxpostTest, ConvertedFileGoesOnlyWhenTheConverterMadeOrRewroteIt)
{
    struct Type {
        int type;
        Words programs;
        const char *converted;
    };
    const Type types[] = {
        {3, {"convert", "qld001"}, "NODECFG.qfx"},
        {4, {"convert", "ccomsend"}, "NODECFG"},
        {5, {"convert", "sendafax"}, "NODECFG.001"},
        {7, {"makefax", "bgfax"}, "NODECFG.OUT"},
    };
    enum Before { kMissing, kThere };
    struct Situation {
        const char *what;
        Before before;
        bool converter_writes;
        bool removed;
    };
    const Situation situations[] = {
        {"made by the converter", kMissing, true, true},
        {"rewritten by the converter", kThere, true, true},
        {"there before, untouched", kThere, false, false},
        {"neither there nor made", kMissing, false, false},
    };
    for (const Type &t : types) {
        install_all(site.root() / "pkg", t.programs);
        for (const Situation &c : situations) {
            const fs::path converted = site.root() / t.converted;
            fs::remove(converted);
            if (c.before == kThere)
                write_bytes(converted, "node settings");
            site.plan({c.converter_writes ? std::string("create ") + t.converted + " exit 0"
                                          : std::string("exit 0"),
                       "exit 0"});
            queue({{"\\NOWHERE\\NODECFG.TXT", "1"}});
            EXPECT_EQ(run({"pkg", "/T=" + std::to_string(t.type)}), 0);
            const std::string where = "type " + std::to_string(t.type) + ", " + c.what;
            EXPECT_EQ(fs::exists(converted), !c.removed && (c.before == kThere ||
                                                            c.converter_writes))
                << where;
            if (!c.removed && c.before == kThere) {
                EXPECT_EQ(read_bytes(converted), "node settings") << where;
            }
        }
        fs::remove(site.root() / t.converted);
    }
}

TEST_F(FaxpostTest, BgfaxNamesThePackageDirectoryForEachStartOnly)
{
    // The package directory as a DOS path with a drive and a trailing
    // backslash, like C:\BGFAX\: the entry holds it without the backslash.
    const fs::path pkg = site.root() / "BGFAX";
    install_all(pkg, {"makefax", "bgfax"});
    const std::string dos_dir = "C:" + Site::dos_dir(pkg);
    const std::string expected = "BGFAX=" + dos_dir.substr(0, dos_dir.size() - 1);

    queue({{kDoc, "1"}, {kDoc, "2"}});
    EXPECT_EQ(run({dos_dir, "/T=7"}), 0);
    const auto starts = site.starts();
    ASSERT_EQ(starts.size(), 6u);
    for (const auto &s : starts)
        EXPECT_EQ(s.bgfax, expected);

    // A relative directory with a drive.
    fs::remove(site.log_path());
    queue({{kDoc, "1"}});
    EXPECT_EQ(run({"C:BGFAX", "/T=7"}), 0);
    for (const auto &s : site.starts())
        EXPECT_EQ(s.bgfax, "BGFAX=C:BGFAX");

    // Other types leave the entry alone (here: not there at all).
    install_all(pkg, {"bitfax"});
    fs::remove(site.log_path());
    queue({{kDoc, "1"}});
    EXPECT_EQ(run({"C:BGFAX", "/T=2"}), 0);
    ASSERT_EQ(site.starts().size(), 1u);
    EXPECT_EQ(site.starts()[0].bgfax, "BGFAX unset");
}

TEST_F(FaxpostTest, ShellSyntaxInAFaxNumberRunsNothing)
{
    install_all(site.root() / "pkg", {"zfax", "sendfax", "makefax", "bgfax"});
    const std::string number = "555;touch${IFS}semi|touch>pipe&touch&$(touch${IFS}dollar)`touch${IFS}tick`";
    for (int type : {0, 6, 7}) {
        fs::remove(site.log_path());
        queue({{"letter.txt", number}});
        EXPECT_EQ(run({"pkg", "/T=" + std::to_string(type)}), 0);
        const auto got = argvs();
        ASSERT_FALSE(got.empty());
        // The number has no blank, so it is one word, byte for byte.
        const Words &last = got.back();
        EXPECT_NE(std::find(last.begin(), last.end(), number), last.end()) << "type " << type;
    }
    // A number with blanks would reach the package as several words: it
    // reaches no program at all, and nothing in it is ever interpreted.
    fs::remove(site.log_path());
    queue({{"letter.txt", "1 $(touch x) `touch y` ; touch z"}});
    EXPECT_EQ(run({"pkg", "/T=6"}), 0);
    EXPECT_TRUE(argvs().empty());
    EXPECT_EQ(files(), (Words{}));
}

} // namespace
