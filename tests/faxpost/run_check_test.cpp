// faxpost --check as a black box: each wrong set-up a sysop can make, the
// lines that report it and the status; and proof that the check changes
// nothing at all in the site.
#include <functional>
#include <map>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_harness.h"

namespace {

// Every line of the output, without its line end.
std::vector<std::string> lines_of(const std::string &out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

class Check : public Site {
protected:
    void SetUp() override
    {
        Site::SetUp();
        // What the check shows is the real path of each folder.
        real_ = fs::canonical(root_).string();
    }
public:
    // expand: "@" in a text stands for the site's real path, "#" for the
    // same written the DOS way, with backslashes.
    std::string expand(const std::string &text) const
    {
        std::string dos = real_;
        for (char &c : dos)
            if (c == '/')
                c = '\\';
        std::string out;
        for (char c : text)
            out += c == '@' ? real_ : c == '#' ? dos : std::string(1, c);
        return out;
    }
    fs::path root_dir() const { return root_; }
    fs::path fax_dir() const { return fax_; }
    fs::path msgs_dir() const { return msgs_; }
    fs::path node_dir() const { return node_; }
    fs::path infile_dir() const { return infile_; }

protected:
    std::string real_;
};

const char kSound[] =
    "result: nothing found that would lose a fax or a notice or not do as the command line asks";

struct CheckCase {
    const char *name;
    std::function<void(Check &)> setup;
    std::vector<std::string> args;         // after --check
    std::vector<std::string> env;          // more environment entries
    std::vector<std::string> lines;        // lines the output holds, "@" for the site
    int status;
};

// Test names and failure messages name the case, not its bytes.
void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each set-up below starts from the bare site: the folders, no programs,
// no list, no message file.
void add_zfax(const Check &c, const char *name = "zfax")
{
    fs::copy_file(STANDIN_BIN, c.fax_dir() / name);
}

// The installed adapters' shape: their library in the folder above the
// package folder FAX, and a sending program.
void add_adapters(const Check &c, const char *first = "zfax")
{
    add_zfax(c, first);
    write_bytes(c.node_dir() / "adapter-lib.sh", "# the adapters' library\n");
    fs::copy_file(STANDIN_BIN, c.root_dir() / "send");
}

// The adapters' settings of a sound site, with CHANGES ("NAME=value", or
// "NAME" alone to leave it out) made.
std::vector<std::string> adapters_env(const std::vector<std::string> &changes = {})
{
    // USER names a user without a log folder of the adapters' in /var/log,
    // so that their default is the same whoever runs the tests.
    std::vector<std::string> env = {"FAX_SEND_COMMAND=@/send", "FAX_DOCUMENT_DIRS=@/SBBS/NODE",
                                    "FAX_ADAPTER_LOG=@/adapters.log", "HOME=@", "USER=velmar-check-test"};
    for (const std::string &change : changes) {
        const std::string name = change.substr(0, change.find('='));
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string &e) { return e.rfind(name + "=", 0) == 0; }),
                  env.end());
        env.push_back(change);
    }
    return env;
}

class CheckTable : public Check, public ::testing::WithParamInterface<CheckCase> {
};

TEST_P(CheckTable, ReportsTheSetUp)
{
    const CheckCase &c = GetParam();
    c.setup(*this);
    std::vector<std::string> args = {"--check"};
    for (const std::string &a : c.args)
        args.push_back(expand(a));
    std::vector<std::string> env;
    for (const std::string &e : c.env)
        env.push_back(expand(e));
    RunResult r = run(args, env);
    const std::vector<std::string> got = lines_of(r.out);
    for (const std::string &want : c.lines)
        EXPECT_NE(std::find(got.begin(), got.end(), expand(want)), got.end())
            << "missing line: " << expand(want) << "\nin:\n" << r.out;
    EXPECT_EQ(r.status, c.status) << r.out;
    // Plain lines: no bell, no carriage return, no screen clearing.
    EXPECT_EQ(r.out.find_first_of("\a\r\x1b"), std::string::npos);
    ASSERT_FALSE(got.empty());
    if (c.status == 0)
        EXPECT_EQ(got.back(), kSound);
    else
        EXPECT_EQ(got.back().rfind("result: ", 0), 0u) << got.back();
    // A finding's line says what it would cost; there is one exactly when
    // the status is 1.
    unsigned findings = 0;
    for (const std::string &line : got)
        for (const char *word : {"FAXES LOST: ", "NOTICES LOST: ", "NOT AS ASKED: "})
            findings += line.rfind(word, 0) == 0 ? 1 : 0;
    EXPECT_EQ(findings == 0, c.status == 0) << r.out;
}

const char kNoDir[] = "no fax program directory given: the packages are looked for in \\";

INSTANTIATE_TEST_SUITE_P(
    Mistakes, CheckTable,
    ::testing::Values(
        CheckCase{"WorkingTypeZero", [](Check &c) { add_zfax(c); }, {"FAX", "/T=0"}, {},
                  {"fax program directory: \"FAX\\\" is \"@/SBBS/NODE/FAX/\": a folder (relative: found from the folder FAXPOST runs in)",
                   "fax program type 0: ZFAX v2.xx",
                   "attempt limit: 10",
                   "program zfax: \"@/SBBS/NODE/FAX/zfax\", startable",
                   "SBBSCTRL: \"@/SBBS/CTRL\"",
                   "message folder: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\\" is \"@/SBBS/DATA/MSGS/\": a folder, writable by this user",
                   "FAXPOST_LOG: not set: runs keep no record"},
                  0},
        CheckCase{"UnixPathAsDirectory", [](Check &c) { add_zfax(c); }, {"@/SBBS/NODE/FAX", "/T=0"}, {},
                  {"NOT AS ASKED: argument \"@/SBBS/NODE/FAX\": looks like a path written with '/'; every argument holding '/' is an option, so it does not set the fax program directory; write it with backslashes: \"#\\SBBS\\NODE\\FAX\"",
                   kNoDir,
                   "FAXES LOST: program zfax: missing: no zfax, zfax.COM or zfax.EXE in \"/\""},
                  1},
        CheckCase{"FolderThatDoesNotExist", [](Check &) {}, {"NOWHERE", "/T=2"}, {},
                  {"fax program directory: \"NOWHERE\\\" is \"@/SBBS/NODE/NOWHERE/\": no such folder (relative: found from the folder FAXPOST runs in)",
                   "fax program type 2: BitFax",
                   "FAXES LOST: program bitfax: missing: no bitfax, bitfax.COM or bitfax.EXE in \"@/SBBS/NODE/NOWHERE/\""},
                  1},
        CheckCase{"TypeMisspelt",
                  [](Check &c) { add_zfax(c, "makefax"); add_zfax(c, "bgfax"); },
                  {"FAX", "/TPYE=7"}, {},
                  {"NOT AS ASKED: argument \"/TPYE=7\": looks like /TYPE= misspelt; ignored, so it sets no type",
                   "fax program type 0: ZFAX v2.xx",
                   "FAXES LOST: program zfax: missing: no zfax, zfax.COM or zfax.EXE in \"@/SBBS/NODE/FAX/\""},
                  1},
        CheckCase{"DashForSlash", [](Check &c) { add_zfax(c); }, {"FAX", "-T=7"}, {},
                  {"NOT AS ASKED: argument \"FAX\": a later directory argument replaces it",
                   "NOT AS ASKED: argument \"-T=7\": taken as the fax program directory, since options begin with '/' (\"/T=7\")",
                   "fax program directory: \"-T=7\\\" is \"@/SBBS/NODE/-T=7/\": no such folder (relative: found from the folder FAXPOST runs in)"},
                  1},
        CheckCase{"OptionsWithoutEffect", [](Check &c) { add_zfax(c); },
                  {"FAX", "/TYPE", "/X", "/?", "/A=abc", "/T=0/A=5"}, {},
                  {"NOT AS ASKED: argument \"/TYPE\": looks like /TYPE= without its '='; ignored",
                   "NOT AS ASKED: argument \"/X\": no such option; ignored",
                   "NOT AS ASKED: argument \"/?\": the usage request counts only as the first argument; ignored",
                   "NOT AS ASKED: argument \"/A=abc\": its value has no digits, so it is taken as 0",
                   "NOT AS ASKED: argument \"/T=0/A=5\": sets both the type and the attempt limit, to the value after its first '='",
                   "attempt limit: 0",
                   "FAXES LOST: attempt limit: below 1, so zfax is never started and every fax gets the FAILED notice"},
                  1},
        CheckCase{"ProgramNotExecutable",
                  [](Check &c) {
                      add_zfax(c);
                      fs::permissions(c.fax_dir() / "zfax", fs::perms::owner_read | fs::perms::owner_write);
                  },
                  {"FAX", "/T=1"}, {},
                  {"FAXES LOST: program zfax: \"@/SBBS/NODE/FAX/zfax\" may not be run by this user (no execute permission); not startable"},
                  1},
        CheckCase{"OneProgramOfTwoMissing", [](Check &c) { add_zfax(c, "CONVERT.EXE"); }, {"FAX", "/T=3"}, {},
                  {"fax program type 3: QuickLink II",
                   "program convert: \"@/SBBS/NODE/FAX/CONVERT.EXE\", startable",
                   "FAXES LOST: program qld001: missing: no qld001, qld001.COM or qld001.EXE in \"@/SBBS/NODE/FAX/\""},
                  1},
        CheckCase{"AbsoluteDirectoryTypeSeven",
                  [](Check &c) { add_zfax(c, "makefax"); add_zfax(c, "bgfax"); },
                  {"/T=7", "#\\SBBS\\NODE\\FAX"}, {},
                  {"fax program directory: \"#\\SBBS\\NODE\\FAX\\\" is \"@/SBBS/NODE/FAX/\": a folder",
                   "program makefax: \"@/SBBS/NODE/FAX/makefax\", startable",
                   "program bgfax: \"@/SBBS/NODE/FAX/bgfax\", startable",
                   "environment of the BGFAX programs: \"BGFAX=#\\SBBS\\NODE\\FAX\""},
                  0},
        CheckCase{"TypeWithoutPackage", [](Check &) {}, {"FAX", "/T=9"}, {},
                  {"FAXES LOST: fax program type 9: no package; a run sends nothing (the attempted notice only)"},
                  1},
        CheckCase{"SbbsctrlUnset", [](Check &c) { add_zfax(c); }, {"FAX"}, {"SBBSCTRL"},
                  {"NOTICES LOST: SBBSCTRL: not set, so the data directory is the relative (null)\\..\\DATA\\ and notices fail or land below the node folder",
                   "NOTICES LOST: message folder: \"(null)\\..\\DATA\\MSGS\\\" is \"@/SBBS/NODE/DATA/MSGS/\": no such folder: every notice would fail"},
                  1},
        CheckCase{"MessageFolderMissingAndMessageFileReadOnly",
                  [](Check &c) {
                      add_zfax(c);
                      fs::remove_all(c.msgs_dir());
                      write_bytes(c.node_dir() / "FAXPEND.LST", "7\r\nA.TXT\r\n555\r\n");
                  },
                  {"FAX"}, {},
                  {"NOTICES LOST: message folder: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\\" is \"@/SBBS/DATA/MSGS/\": no such folder: every notice would fail",
                   "NOTICES LOST: message file: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\0007.MSG\": not there, and no message folder: notices would fail"},
                  1},
        CheckCase{"MessageFileReadOnly",
                  [](Check &c) {
                      add_zfax(c);
                      write_bytes(c.msgs_dir() / "0042.MSG", "old\r\n");
                      fs::permissions(c.msgs_dir() / "0042.MSG", fs::perms::owner_read);
                      write_bytes(c.node_dir() / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
                  },
                  {"FAX"}, {},
                  {"NOTICES LOST: message file: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\0042.MSG\": read-only: notices would fail"},
                  1},
        CheckCase{"ListWithRefusedAndLeftOutRequests",
                  [](Check &c) {
                      add_zfax(c);
                      std::string list = "42\r\n";
                      for (int i = 1; i <= 101; ++i) {
                          const std::string doc = i == 5 ? "MY DOC.TXT" : "DOC.TXT";
                          const std::string number = i == 2 ? "/X" : i == 3 ? "555 1234" : "5551234";
                          list += doc + "\r\n" + number + "\r\n";
                      }
                      write_bytes(c.node_dir() / "FAXPEND.LST", list);
                  },
                  {"FAX"}, {},
                  {"FAXPEND.LST: present, user 42, 99 requests, 3 would be refused, 2 left out",
                   "request 2 would be refused: its fax number begins with '/' or '-'",
                   "request 3 would be refused: its fax number holds a blank or a tab",
                   "request 5 would be refused: its document path holds a blank or a tab",
                   "message file: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\0042.MSG\": not there yet; the first notice makes it"},
                  0},
        CheckCase{"ReadOnlyList",
                  [](Check &c) {
                      add_zfax(c);
                      write_bytes(c.node_dir() / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
                      fs::permissions(c.node_dir() / "FAXPEND.LST", fs::perms::owner_read);
                  },
                  {"FAX"}, {},
                  {"FAXPEND.LST: present, user 42, 1 request, 0 would be refused, 0 left out",
                   "FAXES LOST: FAXPEND.LST: read-only, so a run could not delete it and would send nothing"},
                  1},
        CheckCase{"NoList", [](Check &c) { add_zfax(c); }, {"FAX"}, {},
                  {"FAXPEND.LST: none here (no ordinary file of that name): a run would end at once, without a purge"},
                  0},
        CheckCase{"PurgeCount",
                  [](Check &c) {
                      add_zfax(c);
                      write_old_file(c.infile_dir() / "OLD1.TIF", "1");
                      write_old_file(c.infile_dir() / "OLD2.TIF", "2");
                      write_old_file(c.infile_dir() / "KEEP.TIF", "3");
                      fs::permissions(c.infile_dir() / "KEEP.TIF", fs::perms::owner_read);
                      write_old_file(c.infile_dir() / ".HIDDEN", "4");
                      write_bytes(c.infile_dir() / "NEW.TIF", "5");
                      fs::create_directory(c.infile_dir() / "SUB");
                  },
                  {"FAX"}, {},
                  {"INFILE: \"@/SBBS/NODE/INFILE\": the purge would delete 2 files now (1 more stale but read-only: it stays)"},
                  0},
        CheckCase{"NoInfile", [](Check &c) { add_zfax(c); fs::remove_all(c.infile_dir()); }, {"FAX"}, {},
                  {"INFILE: no such folder here: the purge deletes nothing"},
                  0},
        CheckCase{"RecordNotThereYet", [](Check &c) { add_zfax(c); }, {"FAX"}, {"FAXPOST_LOG=@/run.log"},
                  {"FAXPOST_LOG: \"@/run.log\" is \"@/run.log\": not there yet; the first run makes it"},
                  0},
        CheckCase{"RecordInAFolderThatDoesNotExist", [](Check &c) { add_zfax(c); }, {"FAX"},
                  {"FAXPOST_LOG=@/logs/run.log"},
                  {"NOT AS ASKED: FAXPOST_LOG: \"@/logs/run.log\" is \"@/logs/run.log\": its folder does not exist: runs keep no record"},
                  1},
        CheckCase{"RecordReadOnly",
                  [](Check &c) {
                      add_zfax(c);
                      write_bytes(c.root_dir() / "run.log", "");
                      fs::permissions(c.root_dir() / "run.log", fs::perms::owner_read);
                  },
                  {"FAX"}, {"FAXPOST_LOG=@/run.log"},
                  {"NOT AS ASKED: FAXPOST_LOG: \"@/run.log\" is \"@/run.log\": it cannot be appended to by this user: runs keep no record"},
                  1},
        CheckCase{"AdaptersWithoutSettings", [](Check &c) { add_adapters(c); }, {"FAX", "/T=0"},
                  {"HOME=@", "USER=velmar-check-test"},
                  {"adapters: the fax program directory holds the installed adapters",
                   "FAXES LOST: FAX_SEND_COMMAND: not set, so the adapters send nothing: every fax fails (\"no sending program is configured\")",
                   "FAXES LOST: FAX_DOCUMENT_DIRS: not set, so the adapters refuse every document; set it to the folders the host keeps faxes in, or to ANY for every file this user can read",
                   "adapters' log: \"@/.local/state/velmar-bbs-tools/fax-adapter.log\" (this user's state folder): not there yet; the first line makes it"},
                  1},
        CheckCase{"AdaptersSound", [](Check &c) { add_adapters(c); }, {"FAX", "/T=0"}, adapters_env(),
                  {"FAX_SEND_COMMAND: \"@/send\": startable",
                   "FAX_DOCUMENT_DIRS: \"@/SBBS/NODE\"",
                   "document folder \"@/SBBS/NODE\": a folder; documents in it and below it are sent",
                   "adapters' log: \"@/adapters.log\" (FAX_ADAPTER_LOG): not there yet; the first line makes it"},
                  0},
        CheckCase{"AdaptersEveryDocument", [](Check &c) { add_adapters(c); }, {"FAX", "/T=0"},
                  adapters_env({"FAX_DOCUMENT_DIRS=ANY"}),
                  {"FAX_DOCUMENT_DIRS: ANY: a caller may have any file this user can read faxed"},
                  0},
        CheckCase{"SendCommandMissing", [](Check &c) { add_adapters(c); }, {"FAX", "/T=0"},
                  adapters_env({"FAX_SEND_COMMAND=@/nosuch"}),
                  {"FAXES LOST: FAX_SEND_COMMAND: \"@/nosuch\": no such file; not startable"},
                  1},
        CheckCase{"SendCommandNotAlongPath", [](Check &c) { add_zfax(c); }, {"FAX", "/T=0"},
                  adapters_env({"FAX_SEND_COMMAND=no-such-sender", "PATH=@"}),
                  {"FAXES LOST: FAX_SEND_COMMAND: \"no-such-sender\": not found along PATH; not startable"},
                  1},
        CheckCase{"ConvertCommandNotRunnable",
                  [](Check &c) {
                      add_adapters(c, "convert");
                      add_zfax(c, "qld001");
                      write_bytes(c.root_dir() / "to-g3", "#!/bin/sh\n");
                  },
                  {"FAX", "/T=3"}, adapters_env({"FAX_CONVERT_COMMAND=@/to-g3"}),
                  {"FAXES LOST: FAX_CONVERT_COMMAND: \"@/to-g3\": may not be run by this user (no execute permission); not startable"},
                  1},
        CheckCase{"DocumentFolderMissing", [](Check &c) { add_adapters(c); }, {"FAX", "/T=0"},
                  adapters_env({"FAX_DOCUMENT_DIRS=@/SBBS/NODE:@/gone"}),
                  {"FAXES LOST: document folder \"@/gone\": no such folder: documents named there are refused"},
                  1},
        CheckCase{"DocumentFolderRelative", [](Check &c) { add_adapters(c); }, {"FAX", "/T=0"},
                  adapters_env({"FAX_DOCUMENT_DIRS=DOCS"}),
                  {"NOT AS ASKED: document folder \"DOCS\": not absolute, so the adapters ignore it"},
                  1},
        CheckCase{"AdapterLogFolderMissing", [](Check &c) { add_adapters(c); }, {"FAX", "/T=0"},
                  adapters_env({"FAX_ADAPTER_LOG=@/logs/adapters.log"}),
                  {"NOT AS ASKED: adapters' log: \"@/logs/adapters.log\" (FAX_ADAPTER_LOG): its folder does not exist: their lines go to the error output only"},
                  1},
        CheckCase{"AdapterLogWithoutHome", [](Check &c) { add_adapters(c); }, {"FAX", "/T=0"},
                  adapters_env({"FAX_ADAPTER_LOG", "HOME"}),
                  {"NOT AS ASKED: adapters' log: FAX_ADAPTER_LOG not set, and no folder of theirs (no unit's log folder, no /var/log/velmar-bbs-tools/USER, no home): their lines go to the error output only"},
                  1},
        CheckCase{"AdapterLogInTheUnitsFolder",
                  [](Check &c) { add_adapters(c); fs::create_directory(c.root_dir() / "logs"); },
                  {"FAX", "/T=0"}, adapters_env({"FAX_ADAPTER_LOG", "LOGS_DIRECTORY=@/logs"}),
                  {"adapters' log: \"@/logs/fax-adapter.log\" (the unit's log folder): not there yet; the first line makes it"},
                  0},
        // Nothing listens on port 1 of the loopback: refused at once.
        CheckCase{"ServerNotAnswering", [](Check &c) { add_adapters(c); }, {"FAX", "/T=0"},
                  adapters_env({"FAXSERVER=127.0.0.1:1"}),
                  {"FAXES LOST: fax server \"127.0.0.1:1\": does not answer: \"cannot reach 127.0.0.1 port 1\""},
                  1},
        CheckCase{"StatusSettingMisspelt", [](Check &c) { add_zfax(c); }, {"FAX"}, {"FAXPOST_STATUS=outcomes"},
                  {"NOT AS ASKED: FAXPOST_STATUS: \"outcomes\": not \"outcome\", so it is ignored: a run exits with the number of files it purged"},
                  1},
        CheckCase{"StatusSettingOutcome", [](Check &c) { add_zfax(c); }, {"FAX"}, {"FAXPOST_STATUS=outcome"},
                  {"FAXPOST_STATUS: \"outcome\": a run exits with 0 when it did all it was asked, 2 when the list was not consumed, 3 when a notice could not be written, 4 when a program could not be started"},
                  0}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

// "Writable by this user" is this user's right, not the file's mode alone:
// the node's user may not write the host's folders. Run as root, the check
// runs as nobody (through setpriv) in a site that nobody may read but not
// write; otherwise the folders are made read-only for the user at hand.
TEST_F(Check, FoldersThisUserMayNotWrite)
{
    add_zfax(*this);
    write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
    write_old_file(infile_ / "OLD.TIF", "old");
    const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    std::vector<std::string> args = {"--check", "FAX"};
    RunResult r;
    if (::geteuid() == 0) {
        const char *setpriv = "/usr/bin/setpriv";
        if (!fs::exists(setpriv))
            GTEST_SKIP() << "setpriv (util-linux) is missing: cannot run the check as nobody";
        // nobody reaches every folder of the site and writes none of them;
        // the folders above the site are not ours to change.
        for (fs::path p = root_.parent_path(); p != root_.root_path(); p = p.parent_path())
            if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
                GTEST_SKIP() << p << " does not let nobody through";
        // nobody runs a copy of the program: the build may lie in a folder
        // that only its owner can enter.
        const fs::path program = root_ / "bin" / "faxpost";
        fs::create_directory(program.parent_path());
        fs::copy_file(FAXPOST_BIN, program);
        fs::permissions(root_, read_only, fs::perm_options::add);
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it)
            fs::permissions(it->path(), fs::perms::others_read |
                                            (it->is_directory() || it->path().filename() == "zfax" ||
                                                     it->path() == program
                                                 ? fs::perms::others_exec
                                                 : fs::perms::none),
                            fs::perm_options::add);
        std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        r = run_program(setpriv, node_, argv, {"TZ=UTC0", "SBBSCTRL=" + ctrl_.string()});
    } else {
        for (const fs::path &p : {msgs_, infile_, node_})
            fs::permissions(p, read_only);
        r = run(args);
        for (const fs::path &p : {msgs_, infile_, node_})
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
    }
    const std::vector<std::string> got = lines_of(r.out);
    for (const std::string &want : {
             std::string("NOTICES LOST: message folder: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\\" is \"@/SBBS/DATA/MSGS/\": a folder, "
                         "NOT writable by this user: new message files cannot be made"),
             std::string("FAXES LOST: FAXPEND.LST: the node folder is NOT writable by this user, so a run could not "
                         "delete the list and would send nothing"),
             std::string("NOTICES LOST: message file: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\0042.MSG\": not there, and the "
                         "message folder is NOT writable by this user: notices would fail"),
             std::string("INFILE: \"@/SBBS/NODE/INFILE\": the purge would delete 1 file now; the folder is "
                         "NOT writable by this user, so none would go")})
        EXPECT_NE(std::find(got.begin(), got.end(), expand(want)), got.end())
            << "missing line: " << expand(want) << "\nin:\n" << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
}

// A server that takes the connection and never greets: the check gives up
// at its time limit, says so and goes on to its result.
TEST_F(Check, SilentServerDoesNotAnswer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);   // the kernel takes the connection; nobody greets
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    add_adapters(*this);
    RunResult r = run({"--check", "FAX", "/T=0"},
                      {"FAXSERVER=" + server, "FAX_SEND_COMMAND=" + (root_ / "send").string(),
                       "FAX_DOCUMENT_DIRS=ANY", "FAX_ADAPTER_LOG=" + (root_ / "adapters.log").string()});
    ::close(fd);
    const std::vector<std::string> got = lines_of(r.out);
    const std::string want = "FAXES LOST: fax server \"" + server +
                             "\": does not answer: \"the server did not answer in time\"";
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(got.back(), "result: 1 finding: faxes lost 1, notices lost 0, not as asked 0") << r.out;
}

// Everything under the site, each entry with its kind, permissions, size,
// last-write time and (for files) bytes.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) {
            ADD_FAILURE() << "cannot look at " << it->path();
            continue;
        }
        std::ostringstream desc;
        desc << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_mtim.tv_sec
             << "." << st.st_mtim.tv_nsec << " " << st.st_uid;
        if (S_ISREG(st.st_mode))
            desc << " " << read_bytes(it->path());
        out[fs::relative(it->path(), root).string()] = desc.str();
    }
    return out;
}

TEST_F(Check, ChangesNothing)
{
    add_zfax(*this);
    add_zfax(*this, "convert");
    write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\nB C.TXT\r\n/X\r\n");
    write_bytes(msg_file("0042.MSG"), "earlier notice\r\n");
    write_old_file(infile_ / "OLD.TIF", "old");
    write_bytes(infile_ / "NEW.TIF", "new");
    write_bytes(node_ / "A.qfx", "converted");
    // The installed adapters' shape, so that their settings are looked at
    // too: the default log's folder below HOME is not made, the server is
    // asked and nothing else.
    write_bytes(node_ / "adapter-lib.sh", "");

    std::map<std::string, std::string> before;
    snapshot(root_).swap(before);
    ASSERT_FALSE(before.empty());

    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--check", "FAX", "/T=0"}, {"--check", "FAX", "/T=3"}, {"--check", "FAX", "/T=7"},
             {"--check"}, {"--check", "/TPYE=7", "-T=7"}}) {
        SCOPED_TRACE(args.size());
        RunResult r = run(args, {"FAXPOST_LOG=" + (root_ / "run.log").string()});
        EXPECT_NE(r.out.find("result: "), std::string::npos);
        r = run(args, {"FAXPOST_LOG=" + (root_ / "run.log").string(), "HOME=" + (root_ / "home").string(),
                       "FAXSERVER=127.0.0.1:1", "FAX_SEND_COMMAND=" + (root_ / "send").string(),
                       "FAX_DOCUMENT_DIRS=" + (root_ / "docs").string()});
        EXPECT_NE(r.out.find("adapters' log: "), std::string::npos) << r.out;
    }
    fs::remove(log_);   // the stand-in's own log, were it ever started
    EXPECT_FALSE(fs::exists(root_ / "run.log"));
    EXPECT_TRUE(launches().empty());
    EXPECT_EQ(snapshot(root_), before);
}

} // namespace
