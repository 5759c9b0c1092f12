// The DOS split of a path: drive, directory, name and extension, each cut to
// its DOS size, and what the launch learns from it (wildcards, no name).
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dos/path_split.h"

namespace {

struct Case {
    const char *path;
    const char *drive, *dir, *name, *ext;
    unsigned flags;
};

const unsigned W = dos::kSplitWildcards, E = dos::kSplitExtension,
               F = dos::kSplitFileName, D = dos::kSplitDirectory, V = dos::kSplitDrive;

const Case kCases[] = {
    {"C:\\DOCS\\LETTER.TXT", "C:", "\\DOCS\\", "LETTER", ".TXT", V | D | F | E},
    {"letter.txt", "", "", "letter", ".txt", F | E},
    {"   C:\\A\\b.c", "C:", "\\A\\", "b", ".c", V | D | F | E},        // leading blanks
    {"\tC:x", "", "", "\tC:x", "", F},                                   // only blanks skip
    {"C:LETTER", "C:", "", "LETTER", "", V | F},
    {"D:/fax/in/memo.doc", "D:", "/fax/in/", "memo", ".doc", V | D | F | E},
    {"C:\\FAX.IN\\LETTER", "C:", "\\FAX.IN\\", "LETTER", "", V | D | F},   // dot in a directory
    {"a.b.c", "", "", "a.b", ".c", F | E},                               // last dot of the name
    {"LONGFILENAME.TEXT", "", "", "LONGFILE", ".TEX", F | E},            // parts cut to size
    {"\\DOCS\\.profile", "", "\\DOCS\\", "", ".pro", D | E},
    {"C:\\DOCS\\", "C:", "\\DOCS\\", "", "", V | D},
    {"C:\\DOCS\\..", "C:", "\\DOCS\\..", "", "", V | D},
    {".", "", ".", "", "", D},
    {"ab:cd.x", "", "", "ab:cd", ".x", F | E},                           // ':' elsewhere is a byte
    {"C:\\FAX\\zf?x", "C:", "\\FAX\\", "zf?x", "", V | D | F | W},
    {"\\*.*", "", "\\", "*", ".*", D | F | E | W},
    {"C:\\W*\\x", "C:", "\\W*\\", "x", "", V | D | F},                   // '*' in a directory
    {"", "", "", "", "", 0},
};

TEST(PathSplit, SplitsByDosRules)
{
    for (const Case &c : kCases) {
        char drive[dos::kDriveSize], dir[dos::kDirSize], name[dos::kNameSize],
            ext[dos::kExtSize];
        std::memset(drive, 'x', sizeof drive);
        const unsigned flags = dos::path_split(c.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
        EXPECT_EQ(flags, c.flags) << c.path;
    }
}

TEST(PathSplit, LongDirectoryIsCutToItsBufferAndNothingMore)
{
    const std::string dir = "\\" + std::string(100, 'D') + "\\";
    char d[dos::kDirSize + 1], name[dos::kNameSize];
    d[dos::kDirSize] = '#';   // guard byte past the buffer
    dos::path_split((dir + "NAME.TXT").c_str(), nullptr, d, name, nullptr);
    EXPECT_EQ(std::string(d), dir.substr(0, dos::kDirSize - 1));
    EXPECT_EQ(d[dos::kDirSize], '#');
    EXPECT_STREQ(name, "NAME");
}

} // namespace
