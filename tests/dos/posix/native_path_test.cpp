// DOS path text on POSIX, and the lookup of names regardless of letter case.
#include "dos/posix/native_path.h"

#include "scratch_dir.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// One row: the DOS text and the POSIX text expected from it.
struct TextCase {
    const char *dos;
    const char *posix;
};

// The rows show the drive prefix dropped while "1:X" is kept as it is. A ".." above the root stays
// at the root, while a relative path keeps its leading "..". A path that collapses to nothing
// becomes ".", and bytes above 0x7F pass through unchanged.
TEST(DosToPosixText, Table) {
    const TextCase cases[] = {
        {"C:\\FAX", "/FAX"},
        {"C:FAX", "FAX"},
        {"c:\\fax\\", "/fax/"},
        {"FAX\\ZFAX", "FAX/ZFAX"},
        {"FAX/ZFAX", "FAX/ZFAX"},
        {"\\SBBS\\CTRL\\..\\DATA\\", "/SBBS/DATA/"},
        {"\\SBBS\\CTRL\\..\\DATA\\MSGS\\0042.MSG", "/SBBS/DATA/MSGS/0042.MSG"},
        {"\\SBBS\\.\\DATA", "/SBBS/DATA"},
        {".\\INFILE\\*.*", "INFILE/*.*"},
        {"A\\\\B//C", "A/B/C"},
        {"\\\\A", "/A"},
        {"A\\..", "."},
        {"A\\..\\", "."},
        {"A\\B\\..\\..\\C", "C"},
        {"..\\DATA", "../DATA"},
        {"..\\..\\DATA", "../../DATA"},
        {"A\\..\\..\\DATA", "../DATA"},
        {"\\..\\X", "/X"},
        {"C:\\..\\..", "/"},
        {"\\", "/"},
        {"C:\\", "/"},
        {"C:", "."},
        {"", "."},
        {".", "."},
        {"...", "..."},
        {"1:X", "1:X"},
        {"\xE4\\\xC4", "\xE4/\xC4"},
    };
    for (const TextCase &c : cases) {
        char out[PATH_MAX];
        ASSERT_TRUE(dos::posix::dos_to_posix_text(c.dos, out, sizeof out)) << c.dos;
        EXPECT_STREQ(out, c.posix) << "from \"" << c.dos << "\"";
    }
}

// An 8-byte buffer holds seven characters and the NUL. "/ABCDEF" fits, but "/ABCDEFG" and
// "/ABCDEF/" need nine bytes and are refused.
TEST(DosToPosixText, RefusesWhatDoesNotFit) {
    char out[8];
    EXPECT_TRUE(dos::posix::dos_to_posix_text("C:\\ABCDE", out, sizeof out));   // "/ABCDE" and NUL
    EXPECT_STREQ(out, "/ABCDE");
    EXPECT_TRUE(dos::posix::dos_to_posix_text("\\ABCDEF", out, sizeof out));
    EXPECT_FALSE(dos::posix::dos_to_posix_text("\\ABCDEFG", out, sizeof out));
    EXPECT_FALSE(dos::posix::dos_to_posix_text("\\ABCDEF\\", out, sizeof out));
    // Even empty input yields ".", which needs two bytes, so a one-byte buffer is refused.
    char one[1];
    EXPECT_FALSE(dos::posix::dos_to_posix_text("", one, sizeof one));
}

using ResolveTest = scratch::ScratchDir;

std::string resolved(const std::string &dos_path, bool for_create = false) {
    char out[PATH_MAX];
    bool ok = for_create ? dos::posix::resolve_for_create(dos_path.c_str(), out, sizeof out)
                         : dos::posix::resolve_existing(dos_path.c_str(), out, sizeof out);
    return ok ? std::string(out) : std::string("<none>");
}

// Every component is matched regardless of case. The ".." is removed from the text before any
// lookup, so "ctrl" never has to exist, and a trailing separator is kept in the result.
TEST_F(ResolveTest, NamesOnTheWayMatchRegardlessOfCase) {
    make_dir("sbbs");
    make_dir("sbbs/Data");
    make_dir("sbbs/Data/MSGS");
    make_file("sbbs/Data/MSGS/0042.msg");
    EXPECT_EQ(resolved(dos("SBBS\\DATA\\MSGS\\0042.MSG")), path("sbbs/Data/MSGS/0042.msg"));
    EXPECT_EQ(resolved(dos("sbbs\\ctrl\\..\\data\\msgs\\0042.Msg")),
              path("sbbs/Data/MSGS/0042.msg"));
    EXPECT_EQ(resolved(dos("SBBS\\DATA\\")), path("sbbs/Data/"));
    EXPECT_EQ(resolved(dos("SBBS\\DATA\\MSGS\\0043.MSG")), "<none>");
    EXPECT_EQ(resolved(dos("SBBS\\DATA\\MSGS\\0042.MSG\\")), "<none>");   // a file is no directory
}

// An exact match is taken first. Without one, byte order decides: 'Q' (0x51) sorts before 'q'
// (0x71), and 'H' (0x48) before 'h' (0x68), so "QHOUR.tim" comes before "Qhour.tim" and
// "qhour.tim".
TEST_F(ResolveTest, ExactNameWinsElseFirstInByteOrder) {
    make_file("Qhour.tim", "mixed");
    make_file("qhour.tim", "lower");
    make_file("QHOUR.tim", "upper-ish");
    EXPECT_EQ(resolved(dos("qhour.tim")), path("qhour.tim"));
    EXPECT_EQ(resolved(dos("Qhour.tim")), path("Qhour.tim"));
    // No exact "QHOUR.TIM": the first of the three in byte order.
    EXPECT_EQ(resolved(dos("QHOUR.TIM")), path("QHOUR.tim"));
    // Resolving for create also returns the existing match instead of the name as given.
    EXPECT_EQ(resolved(dos("QHOUR.TIM"), true), path("QHOUR.tim"));
}

// The file "FAX" is passed over on the way, because a component before the last must be a
// directory. As the last component, "FAX" matches the file itself.
TEST_F(ResolveTest, DirectoryOnTheWayMustBeADirectory) {
    make_file("FAX");          // a file named like the directory, in another case
    make_dir("fax");
    make_file("fax/ZFAX.EXE");
    EXPECT_EQ(resolved(dos("FAX\\ZFAX.EXE")), path("fax/ZFAX.EXE"));
    EXPECT_EQ(resolved(dos("FAX")), path("FAX"));
}

// Resolving for create finds the directories regardless of case but makes none, and keeps the new
// last name as written. Once a matching file exists, that file's name is returned instead.
TEST_F(ResolveTest, CreatedNameKeepsItsCaseInTheDirectoryFound) {
    make_dir("Data");
    EXPECT_EQ(resolved(dos("DATA\\MSGS\\0001.MSG"), true), "<none>");   // no directory is made
    make_dir("Data/msgs");
    EXPECT_EQ(resolved(dos("DATA\\MSGS\\0001.MSG"), true), path("Data/msgs/0001.MSG"));
    make_file("Data/msgs/0001.msg");
    EXPECT_EQ(resolved(dos("DATA\\MSGS\\0001.MSG"), true), path("Data/msgs/0001.msg"));
    EXPECT_EQ(resolved(dos("DATA\\"), true), path("Data/"));
    EXPECT_EQ(resolved(dos("NEWDIR\\"), true), "<none>");
}

TEST_F(ResolveTest, DanglingLinkCountsAsNothing) {
    ASSERT_EQ(::symlink("nowhere", path("LINK.TXT").c_str()), 0);
    make_file("target.txt");
    ASSERT_EQ(::symlink("target.txt", path("good.lnk").c_str()), 0);
    EXPECT_EQ(resolved(dos("LINK.TXT")), "<none>");
    EXPECT_EQ(resolved(dos("link.txt")), "<none>");
    // A link of the running user's counts as its target: the path found is
    // the target's, with the link replaced.
    EXPECT_EQ(resolved(dos("GOOD.LNK")), path("target.txt"));
}

// All four lookups run with root_ as the current directory, and the results stay relative, with no
// "./" in front. The old directory is restored before any check, so a failed check cannot leave
// the process in the scratch folder.
TEST_F(ResolveTest, RelativePathsFromTheCurrentDirectory) {
    char old[PATH_MAX];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    make_dir("infile");
    make_file("infile/OLD.TIF");
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    std::string a = resolved("INFILE\\old.tif");
    std::string b = resolved("C:INFILE\\OLD.TIF");
    std::string c = resolved("INFILE\\..\\INFILE\\OLD.TIF");
    std::string d = resolved("NEW.TXT", true);
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(a, "infile/OLD.TIF");
    EXPECT_EQ(b, "infile/OLD.TIF");
    EXPECT_EQ(c, "infile/OLD.TIF");
    EXPECT_EQ(d, "NEW.TXT");
}

// Four bytes hold at most three characters, far fewer than the full path of "A" needs, so the call
// must report failure.
TEST_F(ResolveTest, OutputBufferTooSmall) {
    make_file("A");
    char out[4];
    EXPECT_FALSE(dos::posix::resolve_existing(dos("A").c_str(), out, sizeof out));
}

} // namespace
