// faxpost --check as a black box: each wrong set-up a sysop can make, the
// lines that report it and the status; and proof that the check changes
// nothing at all in the site.
#include <functional>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "run_harness.h"

namespace {

// Every line of the output, without its line end.
std::vector<std::string> lines_of(const std::string &out)
{
    // std::getline splits at '\n' and drops it, so output ending in a line end gives no empty last
    // entry, and empty output gives an empty vector.
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Site with two additions: the site's canonical path, so that expected lines can be written with
// placeholders, and public getters for the folders that the case set-ups need.
class Check : public Site {
protected:
    void SetUp() override
    {
        // fs::canonical resolves links and throws for a path that does not exist, so real_ is
        // taken only after the base set-up has run.
        Site::SetUp();
        // What the check shows is the real path of each folder.
        real_ = fs::canonical(root_).string();
    }
public:
    // expand: "@" in a text stands for the site's real path, "#" for the
    // same written the DOS way, with backslashes.
    std::string expand(const std::string &text) const
    {
        // Example: a real_ of "/tmp/s" gives dos "\tmp\s", so "#\\SBBS" expands to "\tmp\s\SBBS"
        // and "@/SBBS" to "/tmp/s/SBBS".
        std::string dos = real_;
        for (char &c : dos)
            if (c == '/')
                c = '\\';
        std::string out;
        // Each '@' or '#' anywhere in the text is replaced, so an expected line can never hold
        // either character literally.
        for (char c : text)
            out += c == '@' ? real_ : c == '#' ? dos : std::string(1, c);
        return out;
    }
    // The set-up lambdas and add_zfax get only a Check&, and these getters are how they reach the
    // folders.
    fs::path root_dir() const { return root_; }
    fs::path fax_dir() const { return fax_; }
    fs::path msgs_dir() const { return msgs_; }
    fs::path node_dir() const { return node_; }
    fs::path infile_dir() const { return infile_; }

protected:
    // Set once in SetUp and read only by expand.
    std::string real_;
};

// One row of the table: how to spoil the site, how to call faxpost, and what its output must then
// show.
struct CheckCase {
    const char *name;
    // Runs on the fresh fixture before faxpost starts, so it may add, remove or change permissions
    // of anything in the site.
    std::function<void(Check &)> setup;
    // Passed through expand, so '@' and '#' may stand for the site here.
    std::vector<std::string> args;         // after --check
    // Also passed through expand before the run.
    std::vector<std::string> env;          // more environment entries
    // Each must match one whole output line exactly; order does not matter, and other lines may
    // appear.
    std::vector<std::string> lines;        // lines the output holds, "@" for the site
    // Also decides which of the two result lines must close the output.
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
    // copy_file throws if the target already exists, so each name can be added only once per case.
    fs::copy_file(STANDIN_BIN, c.fax_dir() / name);
}

// Parameterised fixture: the Check site plus one CheckCase per test instance.
class CheckTable : public Check, public ::testing::WithParamInterface<CheckCase> {
};

TEST_P(CheckTable, ReportsTheSetUp)
{
    const CheckCase &c = GetParam();
    // The set-up comes before the arguments are built, but only the run reads what it made.
    c.setup(*this);
    std::vector<std::string> args = {"--check"};
    // The arguments are "--check" followed by the case's own arguments, each with its placeholders
    // expanded.
    for (const std::string &a : c.args)
        args.push_back(expand(a));
    std::vector<std::string> env;
    for (const std::string &e : c.env)
        env.push_back(expand(e));
    // Other output lines are ignored; only the listed lines, the status, the absence of control
    // characters and the final line are checked.
    RunResult r = run(args, env);
    const std::vector<std::string> got = lines_of(r.out);
    // A missing line is reported together with the whole output, so that the actual wording can be
    // compared.
    for (const std::string &want : c.lines)
        EXPECT_NE(std::find(got.begin(), got.end(), expand(want)), got.end())
            << "missing line: " << expand(want) << "\nin:\n" << r.out;
    // The status must agree with the result line checked below: 0 pairs with "would start", any
    // other value with "would NOT".
    EXPECT_EQ(r.status, c.status) << r.out;
    // Plain lines: no bell, no carriage return, no screen clearing.
    EXPECT_EQ(r.out.find_first_of("\a\r\x1b"), std::string::npos);
    EXPECT_EQ(got.back(), c.status == 0 ? "result: a run would start every program it needs"
                                        : "result: a run would NOT start every program it needs");
}

// The line faxpost prints when no directory argument remains. After it, program lookups report the
// folder "/", as the UnixPathAsDirectory row shows.
const char kNoDir[] = "no fax program directory given: the packages are looked for in \\";

// The last argument names each instance after its case's name field, so names must be unique and
// valid as test names.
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
                  {"argument \"@/SBBS/NODE/FAX\": looks like a path written with '/'; every argument holding '/' is an option, so it does not set the fax program directory; write it with backslashes: \"#\\SBBS\\NODE\\FAX\"",
                   kNoDir,
                   "program zfax: missing: no zfax, zfax.COM or zfax.EXE in \"/\""},
                  1},
        CheckCase{"FolderThatDoesNotExist", [](Check &) {}, {"NOWHERE", "/T=2"}, {},
                  {"fax program directory: \"NOWHERE\\\" is \"@/SBBS/NODE/NOWHERE/\": no such folder (relative: found from the folder FAXPOST runs in)",
                   "fax program type 2: BitFax",
                   "program bitfax: missing: no bitfax, bitfax.COM or bitfax.EXE in \"@/SBBS/NODE/NOWHERE/\""},
                  1},
        CheckCase{"TypeMisspelt",
                  [](Check &c) { add_zfax(c, "makefax"); add_zfax(c, "bgfax"); },
                  {"FAX", "/TPYE=7"}, {},
                  {"argument \"/TPYE=7\": looks like /TYPE= misspelt; ignored, so it sets no type",
                   "fax program type 0: ZFAX v2.xx",
                   "program zfax: missing: no zfax, zfax.COM or zfax.EXE in \"@/SBBS/NODE/FAX/\""},
                  1},
        CheckCase{"DashForSlash", [](Check &c) { add_zfax(c); }, {"FAX", "-T=7"}, {},
                  {"argument \"FAX\": a later directory argument replaces it",
                   "argument \"-T=7\": taken as the fax program directory, since options begin with '/' (\"/T=7\")",
                   "fax program directory: \"-T=7\\\" is \"@/SBBS/NODE/-T=7/\": no such folder (relative: found from the folder FAXPOST runs in)"},
                  1},
        CheckCase{"OptionsWithoutEffect", [](Check &c) { add_zfax(c); },
                  {"FAX", "/TYPE", "/X", "/?", "/A=abc", "/T=0/A=5"}, {},
                  {"argument \"/TYPE\": looks like /TYPE= without its '='; ignored",
                   "argument \"/X\": no such option; ignored",
                   "argument \"/?\": the usage request counts only as the first argument; ignored",
                   "argument \"/A=abc\": its value has no digits, so it is taken as 0",
                   "argument \"/T=0/A=5\": sets both the type and the attempt limit, to the value after its first '='",
                   "attempt limit: 0",
                   "attempt limit: below 1, so zfax is never started and every fax gets the FAILED notice"},
                  1},
        CheckCase{"ProgramNotExecutable",
                  [](Check &c) {
                      add_zfax(c);
                      // Replaces the whole mode with owner read and write, so the file is present
                      // but has no execute bit for anyone.
                      fs::permissions(c.fax_dir() / "zfax", fs::perms::owner_read | fs::perms::owner_write);
                  },
                  {"FAX", "/T=1"}, {},
                  {"program zfax: \"@/SBBS/NODE/FAX/zfax\" may not be run by this user (no execute permission); not startable"},
                  1},
        CheckCase{"OneProgramOfTwoMissing", [](Check &c) { add_zfax(c, "CONVERT.EXE"); }, {"FAX", "/T=3"}, {},
                  {"fax program type 3: QuickLink II",
                   "program convert: \"@/SBBS/NODE/FAX/CONVERT.EXE\", startable",
                   "program qld001: missing: no qld001, qld001.COM or qld001.EXE in \"@/SBBS/NODE/FAX/\""},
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
                  {"fax program type 9: no package; a run sends nothing (the attempted notice only)"},
                  1},
        CheckCase{"SbbsctrlUnset", [](Check &c) { add_zfax(c); }, {"FAX"}, {"SBBSCTRL"},
                  {"SBBSCTRL: not set, so the data directory is the relative (null)\\..\\DATA\\ and notices fail or land below the node folder",
                   "message folder: \"(null)\\..\\DATA\\MSGS\\\" is \"@/SBBS/NODE/DATA/MSGS/\": no such folder: every notice would fail"},
                  0},
        CheckCase{"MessageFolderMissingAndMessageFileReadOnly",
                  [](Check &c) {
                      add_zfax(c);
                      // The whole message folder goes; the list below makes user 7 the notice's
                      // addressee, hence 0007.MSG.
                      fs::remove_all(c.msgs_dir());
                      write_bytes(c.node_dir() / "FAXPEND.LST", "7\r\nA.TXT\r\n555\r\n");
                  },
                  {"FAX"}, {},
                  {"message folder: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\\" is \"@/SBBS/DATA/MSGS/\": no such folder: every notice would fail",
                   "message file: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\0007.MSG\": not there, and no message folder: notices would fail"},
                  0},
        CheckCase{"MessageFileReadOnly",
                  [](Check &c) {
                      add_zfax(c);
                      // The message file exists with content but carries only owner_read, so it
                      // can be read but not appended to.
                      write_bytes(c.msgs_dir() / "0042.MSG", "old\r\n");
                      fs::permissions(c.msgs_dir() / "0042.MSG", fs::perms::owner_read);
                      write_bytes(c.node_dir() / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
                  },
                  {"FAX"}, {},
                  {"message file: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\0042.MSG\": read-only: notices would fail"},
                  0},
        CheckCase{"ListWithRefusedAndLeftOutRequests",
                  [](Check &c) {
                      add_zfax(c);
                      std::string list = "42\r\n";
                      // 101 requests, and the check takes only 99 of them: 99 listed and 2 left
                      // out. Of the 99, request 2 (/X), request 3 (blank in the number) and
                      // request 5 (blank in the path) are refused, which gives the count of 3.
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
                      // The list stays readable, so its counts are still reported beside the
                      // read-only line.
                      fs::permissions(c.node_dir() / "FAXPEND.LST", fs::perms::owner_read);
                  },
                  {"FAX"}, {},
                  {"FAXPEND.LST: present, user 42, 1 request, 0 would be refused, 0 left out",
                   "FAXPEND.LST: read-only, so a run could not delete it and would send nothing"},
                  0},
        CheckCase{"NoList", [](Check &c) { add_zfax(c); }, {"FAX"}, {},
                  {"FAXPEND.LST: none here (no ordinary file of that name): a run would end at once, without a purge"},
                  0},
        CheckCase{"PurgeCount",
                  [](Check &c) {
                      add_zfax(c);
                      // Of the files below, OLD1 and OLD2 are counted, and KEEP is stale but
                      // read-only. .HIDDEN is stale yet appears in neither count, NEW.TIF is
                      // recent, and SUB is a folder.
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
                  {"FAXPOST_LOG: \"@/logs/run.log\" is \"@/logs/run.log\": its folder does not exist: runs keep no record"},
                  0},
        CheckCase{"RecordReadOnly",
                  [](Check &c) {
                      add_zfax(c);
                      // An empty record file made read-only, so it exists but cannot be appended
                      // to.
                      write_bytes(c.root_dir() / "run.log", "");
                      fs::permissions(c.root_dir() / "run.log", fs::perms::owner_read);
                  },
                  {"FAX"}, {"FAXPOST_LOG=@/run.log"},
                  {"FAXPOST_LOG: \"@/run.log\" is \"@/run.log\": it cannot be appended to by this user: runs keep no record"},
                  0}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

// "Writable by this user" is this user's right, not the file's mode alone:
// the node's user may not write the host's folders. Run as root, the check
// runs as nobody (through setpriv) in a site that nobody may read but not
// write; otherwise the folders are made read-only for the user at hand.
TEST_F(Check, FoldersThisUserMayNotWrite)
{
    // A list for user 42 and one stale file, so that each of the four expected lines has something
    // to report on.
    add_zfax(*this);
    write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\n");
    write_old_file(infile_ / "OLD.TIF", "old");
    // Read and search for everyone, write for no one. The root branch adds these bits; the other
    // branch sets exactly this mode.
    const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    std::vector<std::string> args = {"--check", "FAX"};
    RunResult r;
    // Permission bits do not stop root, so as root only a switch to another user can make the
    // folders unwritable.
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
        // The copy lies inside the site, which the loop below opens to others.
        fs::create_directory(program.parent_path());
        fs::copy_file(FAXPOST_BIN, program);
        // The iterator does not visit root_ itself, so root_ gets its bits here.
        fs::permissions(root_, read_only, fs::perm_options::add);
        // Only bits for others are added, never a write bit. Folders, zfax and the program copy
        // also get others_exec, so nobody can enter and run them.
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it)
            fs::permissions(it->path(), fs::perms::others_read |
                                            (it->is_directory() || it->path().filename() == "zfax" ||
                                                     it->path() == program
                                                 ? fs::perms::others_exec
                                                 : fs::perms::none),
                            fs::perm_options::add);
        // Switches to uid and gid 65534 with no supplementary groups, then runs the copied program
        // with the check's arguments.
        std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // node_ and the TZ and SBBSCTRL entries are passed explicitly here, while the non-root
        // branch uses the harness's run.
        r = run_program(setpriv, node_, argv, {"TZ=UTC0", "SBBSCTRL=" + ctrl_.string()});
    } else {
        // Replaces each folder's mode, so the owner loses write on the message, INFILE and node
        // folders.
        for (const fs::path &p : {msgs_, infile_, node_})
            fs::permissions(p, read_only);
        r = run(args);
        // Owner rights are restored after the run so the site can be cleared afterwards.
        for (const fs::path &p : {msgs_, infile_, node_})
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
    }
    const std::vector<std::string> got = lines_of(r.out);
    // All four write problems must be reported together, and the purge counts OLD.TIF as one file.
    for (const std::string &want : {
             std::string("message folder: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\\" is \"@/SBBS/DATA/MSGS/\": a folder, "
                         "NOT writable by this user: new message files cannot be made"),
             std::string("FAXPEND.LST: the node folder is NOT writable by this user, so a run could not "
                         "delete the list and would send nothing"),
             std::string("message file: \"@/SBBS/CTRL\\..\\DATA\\MSGS\\0042.MSG\": not there, and the "
                         "message folder is NOT writable by this user: notices would fail"),
             std::string("INFILE: \"@/SBBS/NODE/INFILE\": the purge would delete 1 file now; the folder is "
                         "NOT writable by this user, so none would go")})
        EXPECT_NE(std::find(got.begin(), got.end(), expand(want)), got.end())
            << "missing line: " << expand(want) << "\nin:\n" << r.out;
    // Status 0 shows that folders this user cannot write still do not count against starting the
    // programs.
    EXPECT_EQ(r.status, 0) << r.out;
}

// Everything under the site, each entry with its kind, permissions, size,
// last-write time and (for files) bytes.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    // Maps each path relative to the root to a one-line description, so that comparing two maps
    // shows any entry added, removed or changed.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st;
        // lstat describes a link itself rather than its target.
        if (lstat(it->path().c_str(), &st) != 0) {
            ADD_FAILURE() << "cannot look at " << it->path();
            continue;
        }
        std::ostringstream desc;
        // Mode in octal, then size, last-write time in seconds and nanoseconds, and owner. Access
        // time is left out, since reading files (here as well) would change it.
        desc << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_mtim.tv_sec
             << "." << st.st_mtim.tv_nsec << " " << st.st_uid;
        // Only regular files add their bytes; folders are described by their metadata alone.
        if (S_ISREG(st.st_mode))
            desc << " " << read_bytes(it->path());
        out[fs::relative(it->path(), root).string()] = desc.str();
    }
    return out;
}

TEST_F(Check, ChangesNothing)
{
    // Two programs, a list with one refused request, an earlier notice, a stale and a fresh INFILE
    // file, and a .qfx file give the check something it could alter.
    add_zfax(*this);
    add_zfax(*this, "convert");
    write_bytes(node_ / "FAXPEND.LST", "42\r\nA.TXT\r\n555\r\nB C.TXT\r\n/X\r\n");
    write_bytes(msg_file("0042.MSG"), "earlier notice\r\n");
    write_old_file(infile_ / "OLD.TIF", "old");
    write_bytes(infile_ / "NEW.TIF", "new");
    write_bytes(node_ / "A.qfx", "converted");

    std::map<std::string, std::string> before;
    // The state is taken before any check runs and compared at the end.
    snapshot(root_).swap(before);
    // Guards against an empty walk, which would make the final comparison pass trivially.
    ASSERT_FALSE(before.empty());

    // Types 0, 3 and 7, no arguments at all, and a misspelt type with a dashed option.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--check", "FAX", "/T=0"}, {"--check", "FAX", "/T=3"}, {"--check", "FAX", "/T=7"},
             {"--check"}, {"--check", "/TPYE=7", "-T=7"}}) {
        SCOPED_TRACE(args.size());
        // A record file is named, yet no check may create it.
        RunResult r = run(args, {"FAXPOST_LOG=" + (root_ / "run.log").string()});
        // Each run must reach its result line, so it went through the whole check.
        EXPECT_NE(r.out.find("result: "), std::string::npos);
    }
    fs::remove(log_);   // the stand-in's own log, were it ever started
    // Setting FAXPOST_LOG must still not make a --check run create the record file.
    EXPECT_FALSE(fs::exists(root_ / "run.log"));
    EXPECT_TRUE(launches().empty());
    // Every entry under the site, with its mode, size, time, owner and bytes, must match the
    // earlier snapshot.
    EXPECT_EQ(snapshot(root_), before);
}

} // namespace
