// The DOS directory search on POSIX: which entries attribute mask 0 yields,
// their DOS date words, and deleting files while the search goes on.
#include "dos/files.h"

#include "scratch_dir.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <utime.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The test's own time zone: the date words must not depend on the machine's.
class SearchTest : public scratch::ScratchDir {
public:
    using ScratchDir::path;
    using ScratchDir::make_file;
    using ScratchDir::set_dosattrib;

protected:
    void SetUp() override {
        ScratchDir::SetUp();
        const char *tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (tz) old_tz_ = tz;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    void TearDown() override {
        if (had_tz_)
            ::setenv("TZ", old_tz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        ScratchDir::TearDown();
    }

    // Every name that a search yields, with its record.
    std::map<std::string, dos::FindRecord> search_all(const std::string &pattern,
                                                     unsigned mask = 0) {
        std::map<std::string, dos::FindRecord> found;
        dos::FindRecord rec;
        for (bool more = dos::find_first(pattern.c_str(), mask, rec); more;
             more = dos::find_next(rec)) {
            EXPECT_EQ(found.count(rec.name), 0u) << "yielded twice: " << rec.name;
            found[rec.name] = rec;
        }
        EXPECT_EQ(rec.search, nullptr);
        return found;
    }

    std::set<std::string> names(const std::map<std::string, dos::FindRecord> &m) {
        std::set<std::string> s;
        for (const auto &e : m) s.insert(e.first);
        return s;
    }

    void set_mtime(const std::string &rel, time_t t) {
        struct utimbuf u = {t, t};
        ASSERT_EQ(::utime(path(rel).c_str(), &u), 0) << rel;
    }

    static uint16_t date_word(int year, int month, int day) {
        return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    }

    bool had_tz_ = false;
    std::string old_tz_;
};

TEST_F(SearchTest, MaskZeroYieldsOrdinaryFilesOnly) {
    make_dir("INFILE");
    make_file("INFILE/PLAIN.TIF");
    make_file("INFILE/lower.tif");
    make_file("INFILE/NOEXT");
    make_file("INFILE/READONLY.TIF");
    ASSERT_EQ(::chmod(path("INFILE/READONLY.TIF").c_str(), 0444), 0);
    make_file("INFILE/.dotfile");
    make_dir("INFILE/SUBDIR");
    make_file("INFILE/SUBDIR/DEEP.TIF");
    ASSERT_EQ(::mkfifo(path("INFILE/FIFO").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("PLAIN.TIF", path("INFILE/LINK.TIF").c_str()), 0);
    ASSERT_EQ(::symlink("SUBDIR", path("INFILE/DIRLINK").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", path("INFILE/DANGLING").c_str()), 0);
    // A link is what it points to: a FIFO outside the folder is no file either.
    ASSERT_EQ(::mkfifo(path("PIPE").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(path("PIPE").c_str(), path("INFILE/TOFIFO.TIF").c_str()), 0);

    std::set<std::string> want = {"PLAIN.TIF", "lower.tif", "NOEXT", "READONLY.TIF", "LINK.TIF"};
    auto found = search_all(dos("INFILE\\*.*"));
    EXPECT_EQ(names(found), want);
    EXPECT_EQ(found["READONLY.TIF"].attrib & dos::kAttrReadOnly, dos::kAttrReadOnly);
    EXPECT_EQ(found["PLAIN.TIF"].attrib, 0);
    // The same through a relative pattern from the current directory.
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    auto relative = search_all("infile\\*.*");
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_EQ(names(relative), want);
}

TEST_F(SearchTest, DosAttributesHideSystemAndReadOnlyFiles) {
    make_dir("INFILE");
    make_file("INFILE/HIDDEN.TIF");
    SET_DOSATTRIB_OR_SKIP("INFILE/HIDDEN.TIF", "0x2");
    make_file("INFILE/SYSTEM.TIF");
    std::string v4(32, '\0');
    v4[2] = 4;
    v4[12] = 0x24;   // system and archive, binary form
    ASSERT_TRUE(set_dosattrib("INFILE/SYSTEM.TIF", v4));
    make_file("INFILE/ARCHIVE.TIF");
    ASSERT_TRUE(set_dosattrib("INFILE/ARCHIVE.TIF", std::string("0x20\0", 5)));
    make_file("INFILE/XRO.TIF");
    ASSERT_TRUE(set_dosattrib("INFILE/XRO.TIF", "0x21"));
    make_file("INFILE/GARBAGE.TIF");
    ASSERT_TRUE(set_dosattrib("INFILE/GARBAGE.TIF", "hidden"));
    // A link to a hidden file is hidden too: it counts as its target.
    ASSERT_EQ(::symlink("HIDDEN.TIF", path("INFILE/TOHIDDEN.TIF").c_str()), 0);

    auto found = search_all(dos("INFILE\\*.*"));
    EXPECT_EQ(names(found),
              (std::set<std::string>{"ARCHIVE.TIF", "XRO.TIF", "GARBAGE.TIF"}));
    EXPECT_EQ(found["ARCHIVE.TIF"].attrib, dos::kAttrArchive);
    EXPECT_EQ(found["XRO.TIF"].attrib, dos::kAttrReadOnly | dos::kAttrArchive);
    EXPECT_EQ(found["GARBAGE.TIF"].attrib, 0);

    // A mask that asks for them brings hidden, system and directory entries.
    make_dir("INFILE/SUB");
    auto all = search_all(dos("INFILE\\*.*"), dos::kAttrHidden | dos::kAttrSystem |
                                                   dos::kAttrDirectory);
    EXPECT_EQ(names(all), (std::set<std::string>{"ARCHIVE.TIF", "XRO.TIF", "GARBAGE.TIF",
                                                 "HIDDEN.TIF", "SYSTEM.TIF", "TOHIDDEN.TIF",
                                                 "SUB"}));
    EXPECT_EQ(all["SYSTEM.TIF"].attrib, dos::kAttrSystem | dos::kAttrArchive);
    EXPECT_EQ(all["SUB"].attrib & dos::kAttrDirectory, dos::kAttrDirectory);
}

TEST_F(SearchTest, SingleNameIsLookedUpLikeAnyPath) {
    make_file("faxpend.lst");
    auto found = search_all(dos("FAXPEND.LST"));
    EXPECT_EQ(names(found), (std::set<std::string>{"faxpend.lst"}));

    make_file("FAXPEND.LST");   // now the exact name is there and wins
    SET_DOSATTRIB_OR_SKIP("FAXPEND.LST", "0x2");
    EXPECT_TRUE(search_all(dos("FAXPEND.LST")).empty());   // it is hidden
    EXPECT_EQ(names(search_all(dos("FAXPEND.LST"), dos::kAttrHidden)),
              (std::set<std::string>{"FAXPEND.LST"}));
}

TEST_F(SearchTest, NothingForAMissingDirectoryOrNoMatch) {
    dos::FindRecord rec;
    EXPECT_FALSE(dos::find_first(dos("INFILE\\*.*").c_str(), 0, rec));
    EXPECT_EQ(rec.search, nullptr);
    make_file("INFILE");   // a file, not a directory
    EXPECT_FALSE(dos::find_first(dos("INFILE\\*.*").c_str(), 0, rec));
    EXPECT_FALSE(dos::find_first(dos("NOTHERE.LST").c_str(), 0, rec));
    make_dir("EMPTY");
    EXPECT_FALSE(dos::find_first(dos("EMPTY\\*.*").c_str(), 0, rec));
    EXPECT_FALSE(dos::find_first(dos("EMPTY\\").c_str(), 0, rec));
    make_file("EMPTY/A.TXT");
    EXPECT_FALSE(dos::find_first(dos("EMPTY\\*.TIF").c_str(), 0, rec));
    EXPECT_FALSE(dos::find_next(rec));
}

TEST_F(SearchTest, DateWordsFromTheLastWriteInLocalTime) {
    struct Case {
        const char *name;
        time_t mtime;
        uint16_t date;
    };
    const Case cases[] = {
        {"EPOCH", 0, date_word(1980, 1, 1)},                         // before 1980
        {"PRE1980", 315532799, date_word(1980, 1, 1)},              // 1979-12-31 23:59:59
        {"Y1980", 315532800, date_word(1980, 1, 1)},
        {"LEAPDAY", 951782400, date_word(2000, 2, 29)},
        {"Y2038", 2147483647, date_word(2038, 1, 19)},
        {"Y2107", 4354819199LL, date_word(2107, 12, 31)},           // 2107-12-31 23:59:59
        {"Y2108", 4354819200LL, date_word(2107, 12, 31)},           // after 2107
        {"Y2200", 7258118400LL, date_word(2107, 12, 31)},
    };
    make_dir("D");
    for (const Case &c : cases) {
        make_file(std::string("D/") + c.name);
        set_mtime(std::string("D/") + c.name, c.mtime);
    }
    auto found = search_all(dos("D\\*.*"));
    ASSERT_EQ(found.size(), sizeof cases / sizeof cases[0]);
    for (const Case &c : cases) {
        struct stat st;
        ASSERT_EQ(::stat(path(std::string("D/") + c.name).c_str(), &st), 0);
        if (st.st_mtime != c.mtime) {
            ADD_FAILURE() << "file system cannot hold the time of " << c.name;
            continue;
        }
        EXPECT_EQ(found[c.name].date, c.date) << c.name;
    }
    // 2000-02-29 00:00:00 UTC: the time word is midnight.
    EXPECT_EQ(found["LEAPDAY"].time, 0);
    EXPECT_EQ(found["Y2038"].time, (3 << 11) | (14 << 5) | (7 / 2));   // 03:14:07
}

TEST_F(SearchTest, DateWordFollowsTheTimeZone) {
    make_dir("D");
    make_file("D/LATE");
    set_mtime("D/LATE", 951782400 - 3600);   // 2000-02-28 23:00 UTC
    ::setenv("TZ", "CET-1", 1);              // one hour east: already the 29th
    auto found = search_all(dos("D\\*.*"));
    EXPECT_EQ(found["LATE"].date, date_word(2000, 2, 29));
    ::setenv("TZ", "EST5", 1);
    found = search_all(dos("D\\*.*"));
    EXPECT_EQ(found["LATE"].date, date_word(2000, 2, 28));
}

TEST_F(SearchTest, DeletingEachFileYieldedDisturbsNothing) {
    // Enough names to take several reads of the directory.
    const int kFiles = 3000;
    make_dir("INFILE");
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "INFILE/F%05d.TIF", i);
        make_file(name);
    }
    make_file("INFILE/KEEP.TIF");
    ASSERT_EQ(::chmod(path("INFILE/KEEP.TIF").c_str(), 0444), 0);

    std::set<std::string> seen;
    int deleted = 0;
    dos::FindRecord rec;
    const std::string dir = dos("INFILE");
    for (bool more = dos::find_first((dir + "\\*.*").c_str(), 0, rec); more;
         more = dos::find_next(rec)) {
        EXPECT_TRUE(seen.insert(rec.name).second) << "yielded twice: " << rec.name;
        if (dos::remove_file((dir + "\\" + rec.name).c_str())) ++deleted;
    }
    EXPECT_EQ(static_cast<int>(seen.size()), kFiles + 1);
    EXPECT_EQ(deleted, kFiles);
    EXPECT_TRUE(exists("INFILE/KEEP.TIF"));
    EXPECT_EQ(names(search_all(dos("INFILE\\*.*"))), (std::set<std::string>{"KEEP.TIF"}));
}

TEST_F(SearchTest, ADeleteDuringTheSearchChecksTheFileItNames) {
    make_dir("D");
    make_file("D/A.TXT");
    make_file("D/RO.TXT");
    ASSERT_EQ(::chmod(path("D/RO.TXT").c_str(), 0444), 0);
    const std::string dir = dos("D");
    dos::FindRecord rec;
    int yielded = 0;
    for (bool more = dos::find_first((dir + "\\*.*").c_str(), 0, rec); more;
         more = dos::find_next(rec)) {
        ++yielded;
        // Whichever file was yielded, the read-only one is refused.
        EXPECT_FALSE(dos::remove_file((dir + "\\RO.TXT").c_str())) << "after " << rec.name;
        EXPECT_FALSE(dos::remove_file((dir + "\\ro.txt").c_str())) << "after " << rec.name;
    }
    EXPECT_EQ(yielded, 2);
    EXPECT_TRUE(exists("D/RO.TXT"));
    EXPECT_TRUE(dos::remove_file((dir + "\\a.txt").c_str()));
}

TEST_F(SearchTest, CloseEndsASearchEarly) {
    make_dir("D");
    make_file("D/A");
    make_file("D/B");
    dos::FindRecord rec;
    ASSERT_TRUE(dos::find_first(dos("D\\*.*").c_str(), 0, rec));
    EXPECT_NE(rec.search, nullptr);
    dos::find_close(rec);
    EXPECT_EQ(rec.search, nullptr);
    EXPECT_FALSE(dos::find_next(rec));
    dos::find_close(rec);   // twice is harmless
}

// remove_found deletes the entry just yielded, in the directory the search
// opened, by its own name: a backslash or dots in it reach no other place.
TEST_F(SearchTest, RemoveFoundTakesTheNameAsOneName) {
    make_dir("D");
    make_dir("D/SUB");
    make_file("D/SUB/INNER.DAT", "inner");
    make_file("victim", "victim");
    make_file("D/victim", "D victim");
    const char *odd[] = {"x\\..\\..\\victim", "SUB\\INNER.DAT", "..\\victim", "\\victim",
                         "C:\\victim", "...", "a b"};
    for (const char *name : odd) make_file(std::string("D/") + name, "odd");
    make_file("D/KEEP.DAT");
    ASSERT_EQ(::chmod(path("D/KEEP.DAT").c_str(), 0444), 0);

    std::set<std::string> removed;
    dos::FindRecord rec;
    for (bool more = dos::find_first(dos("D\\*.*").c_str(), 0, rec); more;
         more = dos::find_next(rec)) {
        if (std::string(rec.name) == "victim") continue;
        if (dos::remove_found(rec)) removed.insert(rec.name);
        EXPECT_FALSE(dos::remove_found(rec)) << "removed twice: " << rec.name;
    }
    // A leading dot hides a name, as always.
    std::set<std::string> want;
    for (const char *name : odd)
        if (name[0] != '.') want.insert(name);
    EXPECT_EQ(removed, want);
    EXPECT_EQ(content("victim"), "victim");
    EXPECT_EQ(content("D/victim"), "D victim");
    EXPECT_EQ(content("D/SUB/INNER.DAT"), "inner");
    EXPECT_TRUE(exists("D/KEEP.DAT"));
    // No search, or one that is over: nothing to remove.
    EXPECT_FALSE(dos::remove_found(rec));
}

// Many names that look like paths: each is deleted as the search found it,
// at the price of any other name (a lookup by path would search the folder
// again for every one of them, regardless of case).
TEST_F(SearchTest, ManyOddNamesAreEachRemovedOnce) {
    const int kFiles = 20000;
    make_dir("D");
    for (int i = 0; i < kFiles; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "D/x\\..\\..\\v%05d", i);
        make_file(name);
    }
    int removed = 0;
    dos::FindRecord rec;
    for (bool more = dos::find_first(dos("D\\*.*").c_str(), 0, rec); more;
         more = dos::find_next(rec))
        if (dos::remove_found(rec)) ++removed;
    EXPECT_EQ(removed, kFiles);
    EXPECT_TRUE(search_all(dos("D\\*.*")).empty());
}

// Between the search step and the deletion the entry is checked again: what
// changed since it was judged is refused, whatever changed it.
TEST_F(SearchTest, RemoveFoundRefusesAnEntryChangedSinceItWasJudged) {
    const time_t old = 1000000000;   // 2001
    struct Case {
        const char *what;
        bool removed;
        // The change, made between the step and the deletion; false when the
        // machine cannot make it (skipped then).
        bool (*change)(SearchTest &t);
    };
    const Case cases[] = {
        {"unchanged", true, [](SearchTest &) { return true; }},
        {"made read-only", false,
         [](SearchTest &t) { return ::chmod(t.path("D/F").c_str(), 0444) == 0; }},
        {"read-only attribute set", false,
         [](SearchTest &t) { return t.set_dosattrib("D/F", "0x21"); }},
        {"hidden attribute set", false,
         [](SearchTest &t) { return t.set_dosattrib("D/F", "0x2"); }},
        {"system attribute set", false,
         [](SearchTest &t) { return t.set_dosattrib("D/F", "0x4"); }},
        {"archive attribute set", true,
         [](SearchTest &t) { return t.set_dosattrib("D/F", "0x20"); }},
        {"written today", false,
         [](SearchTest &t) {
             struct utimbuf u = {std::time(nullptr), std::time(nullptr)};
             return ::utime(t.path("D/F").c_str(), &u) == 0;
         }},
        {"another file renamed over it", false,
         [](SearchTest &t) {
             t.make_file("OTHER", "other");
             struct utimbuf u = {old, old};
             return ::utime(t.path("OTHER").c_str(), &u) == 0 &&
                    ::rename(t.path("OTHER").c_str(), t.path("D/F").c_str()) == 0;
         }},
        {"a link put in its place", false,
         [](SearchTest &t) {
             t.make_file("OUT", "outside");
             struct utimbuf u = {old, old};
             return ::utime(t.path("OUT").c_str(), &u) == 0 &&
                    ::symlink(t.path("OUT").c_str(), t.path("D/L").c_str()) == 0 &&
                    ::rename(t.path("D/L").c_str(), t.path("D/F").c_str()) == 0;
         }},
        {"a folder put in its place", false,
         [](SearchTest &t) {
             return ::unlink(t.path("D/F").c_str()) == 0 && ::mkdir(t.path("D/F").c_str(), 0755) == 0;
         }},
        {"gone", false, [](SearchTest &t) { return ::unlink(t.path("D/F").c_str()) == 0; }},
    };
    for (const Case &c : cases) {
        ::system(("rm -rf '" + path("D") + "' '" + path("OUT") + "'").c_str());
        make_dir("D");
        make_file("D/F", "the file");
        set_mtime("D/F", old);
        dos::FindRecord rec;
        ASSERT_TRUE(dos::find_first(dos("D\\*.*").c_str(), 0, rec)) << c.what;
        ASSERT_STREQ(rec.name, "F");
        if (!c.change(*this)) {
            dos::find_close(rec);
            ADD_FAILURE() << "cannot make the change here: " << c.what;
            continue;
        }
        EXPECT_EQ(dos::remove_found(rec), c.removed) << c.what;
        dos::find_close(rec);
        if (!c.removed && std::string(c.what) != "gone") {
            EXPECT_TRUE(exists("D/F")) << c.what;
        }
        if (exists("OUT")) {
            EXPECT_EQ(content("OUT"), "outside") << c.what;
        }
    }
}

// A date filter yields exactly what the plain search yields whose date it
// accepts; entries it turns away are passed over, the rest come as always.
TEST_F(SearchTest, DateFilterYieldsTheSubsetItAccepts) {
    make_dir("D");
    const struct {
        const char *name;
        time_t mtime;
    } files[] = {{"OLD1", 1000000000}, {"OLD2", 1100000000}, {"NEW1", 1700000000},
                 {"NEW2", 1800000000}, {".OLDDOT", 1000000000}};
    for (const auto &f : files) {
        make_file(std::string("D/") + f.name);
        set_mtime(std::string("D/") + f.name, f.mtime);
    }
    make_file("D/OLDHID");
    set_mtime("D/OLDHID", 1000000000);
    const bool xattrs = set_dosattrib("D/OLDHID", "0x2");
    make_dir("D/OLDDIR");
    set_mtime("D/OLDDIR", 1000000000);
    // Before 2010: the date word's year field below 30.
    struct Filter {
        static bool before_2010(uint16_t date, void *calls) {
            ++*static_cast<int *>(calls);
            return (date >> 9) < 30;
        }
    };
    int calls = 0;
    std::set<std::string> got;
    dos::FindRecord rec;
    for (bool more = dos::find_first_dated(dos("D\\*.*").c_str(), 0, Filter::before_2010, &calls,
                                           rec);
         more; more = dos::find_next(rec))
        got.insert(rec.name);
    EXPECT_EQ(got, (std::set<std::string>{"OLD1", "OLD2"}));
    std::set<std::string> all = names(search_all(dos("D\\*.*")));
    EXPECT_EQ(all, xattrs ? (std::set<std::string>{"OLD1", "OLD2", "NEW1", "NEW2"})
                          : (std::set<std::string>{"OLD1", "OLD2", "NEW1", "NEW2", "OLDHID"}));
    // Asked for the regular files without a leading dot only.
    EXPECT_EQ(calls, 5);
    // The single-name form follows the same filter.
    calls = 0;
    EXPECT_TRUE(dos::find_first_dated(dos("D\\OLD1").c_str(), 0, Filter::before_2010, &calls, rec));
    EXPECT_FALSE(dos::find_first_dated(dos("D\\NEW1").c_str(), 0, Filter::before_2010, &calls, rec));
    EXPECT_EQ(calls, 2);
}

// A last write that the C library cannot turn into a local date (tmpfs
// holds 64-bit times): after 1970 it is the last DOS day, so that a file
// from the far future stays; before 1970, the first.
TEST_F(SearchTest, DatesTheCLibraryCannotConvert) {
    const char *shm = "/dev/shm";
    char dir[] = "/dev/shm/dos_far-XXXXXX";
    struct stat st;
    if (::stat(shm, &st) != 0 || ::mkdtemp(dir) == nullptr)
        GTEST_SKIP() << "no tmpfs at /dev/shm to hold such times";
    const struct {
        const char *name;
        time_t mtime;
        uint16_t date;
    } cases[] = {
        {"FAR", static_cast<time_t>(100000000000000000LL), date_word(2107, 12, 31)},
        {"FARTHEST", static_cast<time_t>(4611686018427387904LL), date_word(2107, 12, 31)},
        {"LONGAGO", static_cast<time_t>(-100000000000000000LL), date_word(1980, 1, 1)},
    };
    std::string skip;
    for (const auto &c : cases) {
        const std::string p = std::string(dir) + "/" + c.name;
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);
        ::close(fd);
        struct timespec t[2] = {{c.mtime, 0}, {c.mtime, 0}};
        if (::utimensat(AT_FDCWD, p.c_str(), t, 0) != 0 || ::stat(p.c_str(), &st) != 0 ||
            st.st_mtime != c.mtime)
            skip = "the file system here cannot hold the time of " + std::string(c.name);
    }
    std::map<std::string, dos::FindRecord> found;
    if (skip.empty()) {
        std::string pattern = std::string(dir) + "/*.*";
        for (char &ch : pattern)
            if (ch == '/') ch = '\\';
        found = search_all(pattern);
    }
    ::system(("rm -rf '" + std::string(dir) + "'").c_str());
    if (!skip.empty()) GTEST_SKIP() << skip;
    for (const auto &c : cases) {
        ASSERT_EQ(found.count(c.name), 1u) << c.name;
        EXPECT_EQ(found[c.name].date, c.date) << c.name;
    }
}

} // namespace
