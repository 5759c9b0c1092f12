// DOS file services on POSIX against real files: opening, appending,
// creating, deleting, and the DOS read-only rule enforced for root as well.
#include "dos/files.h"

#include "scratch_dir.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

class FilesTest : public scratch::ScratchDir {
public:
    using ScratchDir::make_file;
    using ScratchDir::path;

protected:
    // Appends text through the DOS layer; false if the open or the write fails.
    bool append(const std::string &dos_path, const std::string &text) {
        return write_and_close(dos::open_append(dos_path.c_str()), text);
    }
    // The same after a create-or-truncate open.
    bool truncate_write(const std::string &dos_path, const std::string &text) {
        return write_and_close(dos::create_truncate(dos_path.c_str()), text);
    }
    // Writes text to handle H (a failed open when negative) and closes it.
    bool write_and_close(int h, const std::string &text) {
        if (h < 0) return false;
        long n = dos::write(h, text.data(), text.size());
        EXPECT_EQ(dos::close(h), 0);
        return n == static_cast<long>(text.size());
    }
    void make_read_only_by_mode(const std::string &rel) {
        ASSERT_EQ(::chmod(path(rel).c_str(), 0444), 0);
    }
};

TEST_F(FilesTest, ReadsBytesUnchanged) {
    const std::string bytes("1\r\n\x1a\0\xff\n", 7);
    make_file("FAXPEND.LST", bytes);
    int h = dos::open_read(dos("faxpend.lst").c_str());
    ASSERT_GE(h, 0);
    char buf[64];
    long n = dos::read(h, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), bytes);
    EXPECT_EQ(dos::read(h, buf, sizeof buf), 0);
    EXPECT_EQ(dos::close(h), 0);
}

TEST_F(FilesTest, OpenReadRefusesMissingDirectoryFifoAndDanglingLink) {
    make_dir("DIR");
    ASSERT_EQ(::mkfifo(path("PIPE").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("gone", path("LINK").c_str()), 0);
    EXPECT_EQ(dos::open_read(dos("MISSING").c_str()), -1);
    EXPECT_EQ(dos::open_read(dos("DIR").c_str()), -1);
    EXPECT_EQ(dos::open_read(dos("PIPE").c_str()), -1);   // and does not wait for a writer
    EXPECT_EQ(dos::open_read(dos("LINK").c_str()), -1);
}

TEST_F(FilesTest, AppendNeverTruncatesAndCreatesWithTheUmask) {
    make_file("0042.MSG", "first\r\n");
    EXPECT_TRUE(append(dos("0042.msg"), "second\r\n"));
    EXPECT_EQ(content("0042.MSG"), "first\r\nsecond\r\n");

    mode_t old = ::umask(027);
    bool ok = append(dos("0043.MSG"), "new\r\n");
    ::umask(old);
    EXPECT_TRUE(ok);
    EXPECT_EQ(content("0043.MSG"), "new\r\n");
    struct stat st;
    ASSERT_EQ(::stat(path("0043.MSG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, AppendGoesToTheEndWhateverAnotherWriterDid) {
    int h = dos::open_append(dos("LOG").c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos::write(h, "AA", 2), 2);
    // Another program appends between our writes.
    int fd = ::open(path("LOG").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bb", 2), 2);
    ::close(fd);
    EXPECT_EQ(dos::write(h, "CC", 2), 2);
    EXPECT_EQ(dos::close(h), 0);
    EXPECT_EQ(content("LOG"), "AAbbCC");
}

TEST_F(FilesTest, AppendCreatesNoDirectoryAndRefusesADirectory) {
    EXPECT_FALSE(append(dos("MSGS\\0001.MSG"), "x"));
    EXPECT_FALSE(exists("MSGS"));
    make_dir("MSGS");
    EXPECT_FALSE(append(dos("msgs"), "x"));
    EXPECT_FALSE(append(dos("MSGS\\"), "x"));
    EXPECT_TRUE(append(dos("msgs\\0001.MSG"), "x"));
    EXPECT_EQ(content("MSGS/0001.MSG"), "x");
}

TEST_F(FilesTest, AppendNeverWritesThroughADanglingLink) {
    ASSERT_EQ(::symlink("elsewhere.txt", path("0007.MSG").c_str()), 0);
    EXPECT_FALSE(append(dos("0007.MSG"), "x"));
    EXPECT_FALSE(exists("elsewhere.txt"));
}

TEST_F(FilesTest, AppendThroughALinkReachesItsTarget) {
    make_file("real.msg", "a");
    ASSERT_EQ(::symlink("real.msg", path("0008.MSG").c_str()), 0);
    EXPECT_TRUE(append(dos("0008.MSG"), "b"));
    EXPECT_EQ(content("real.msg"), "ab");
}

TEST_F(FilesTest, CreateTruncatesTheFileFoundRegardlessOfCase) {
    make_file("qhour.tim", "12345678");
    EXPECT_TRUE(truncate_write(dos("QHOUR.TIM"), std::string("\x0a\x0d\x1a\x00", 4)));
    EXPECT_EQ(content("qhour.tim"), std::string("\x0a\x0d\x1a\x00", 4));
    EXPECT_FALSE(exists("QHOUR.TIM"));
    EXPECT_TRUE(truncate_write(dos("NEW.TIM"), "ab"));
    EXPECT_EQ(content("NEW.TIM"), "ab");
    make_dir("D");
    EXPECT_EQ(dos::create_truncate(dos("D").c_str()), -1);
    // No file is made with a wildcard in its name.
    EXPECT_EQ(dos::create_truncate(dos("*.TIM").c_str()), -1);
    EXPECT_FALSE(append(dos("FAX?.MSG"), "x"));
    EXPECT_FALSE(exists("*.TIM"));
}

// Whoever runs the tests (CI runs them as root), a read-only file is neither
// written, appended to, truncated nor deleted.
TEST_F(FilesTest, ReadOnlyByPermissionHoldsForEveryUser) {
    make_file("RO.MSG", "keep");
    make_read_only_by_mode("RO.MSG");
    EXPECT_EQ(dos::open_append(dos("RO.MSG").c_str()), -1);
    EXPECT_EQ(dos::create_truncate(dos("ro.msg").c_str()), -1);
    EXPECT_FALSE(dos::remove_file(dos("RO.MSG").c_str()));
    EXPECT_EQ(content("RO.MSG"), "keep");
    int h = dos::open_read(dos("RO.MSG").c_str());   // reading is allowed
    EXPECT_GE(h, 0);
    if (h >= 0) dos::close(h);
}

TEST_F(FilesTest, ReadOnlyByDosAttributeHoldsForEveryUser) {
    make_file("QHOUR.TIM", "keep");
    SET_DOSATTRIB_OR_SKIP("QHOUR.TIM", std::string("0x21\0", 5));
    make_file("BIN.TIM", "keep");
    std::string v5(24, '\0');
    v5[2] = 5;
    v5[12] = 0x01;
    ASSERT_TRUE(set_dosattrib("BIN.TIM", v5));
    for (const char *name : {"QHOUR.TIM", "BIN.TIM"}) {
        EXPECT_EQ(dos::open_append(dos(name).c_str()), -1) << name;
        EXPECT_EQ(dos::create_truncate(dos(name).c_str()), -1) << name;
        EXPECT_FALSE(dos::remove_file(dos(name).c_str())) << name;
        EXPECT_EQ(content(name), "keep") << name;
    }
    // Hidden, system and archive alone do not stop a write or a delete.
    make_file("HS.TIM");
    ASSERT_TRUE(set_dosattrib("HS.TIM", "0x26"));
    EXPECT_TRUE(append(dos("HS.TIM"), "y"));
    EXPECT_TRUE(dos::remove_file(dos("HS.TIM").c_str()));
}

TEST_F(FilesTest, ReadOnlyTargetProtectsThroughALink) {
    make_file("target", "keep");
    make_read_only_by_mode("target");
    ASSERT_EQ(::symlink("target", path("LINK").c_str()), 0);
    EXPECT_EQ(dos::open_append(dos("LINK").c_str()), -1);
    EXPECT_FALSE(dos::remove_file(dos("LINK").c_str()));
    EXPECT_TRUE(exists("LINK"));
}

TEST_F(FilesTest, RemoveTakesTheLinkNeverItsTarget) {
    make_file("target", "keep");
    ASSERT_EQ(::symlink("target", path("OLD.TIF").c_str()), 0);
    EXPECT_TRUE(dos::remove_file(dos("old.tif").c_str()));
    EXPECT_FALSE(exists("OLD.TIF"));
    EXPECT_EQ(content("target"), "keep");
}

TEST_F(FilesTest, RemoveRefusesMissingDirectoryAndDanglingLink) {
    make_dir("SUB");
    ASSERT_EQ(::symlink("gone", path("DANGLE").c_str()), 0);
    EXPECT_FALSE(dos::remove_file(dos("MISSING").c_str()));
    EXPECT_FALSE(dos::remove_file(dos("SUB").c_str()));
    EXPECT_FALSE(dos::remove_file(dos("DANGLE").c_str()));
    EXPECT_TRUE(exists("SUB"));
    EXPECT_TRUE(exists("DANGLE"));
}

TEST_F(FilesTest, RemoveFindsTheNameRegardlessOfCase) {
    make_file("faxpend.lst");
    EXPECT_TRUE(dos::remove_file(dos("FAXPEND.LST").c_str()));
    EXPECT_FALSE(exists("faxpend.lst"));
    EXPECT_FALSE(dos::remove_file(dos("FAXPEND.LST").c_str()));
}

TEST_F(FilesTest, BadHandles) {
    char buf[4];
    EXPECT_EQ(dos::read(-1, buf, sizeof buf), -1);
    EXPECT_EQ(dos::write(-1, buf, sizeof buf), -1);
    EXPECT_EQ(dos::close(-1), -1);
}

// The attribute's text form ends at the first byte that is not a hex digit:
// a line end or binary data behind the digits still marks the file
// read-only, whoever writes them.
TEST_F(FilesTest, ReadOnlyByAttributeTextWithoutANul) {
    const std::string values[] = {"0x21\n", "0x1\r\n", std::string("0x01\x80\xff\x01", 7), "0x21 x"};
    int i = 0;
    for (const std::string &value : values) {
        const std::string name = "T" + std::to_string(i++) + ".TIM";
        make_file(name, "keep");
        SET_DOSATTRIB_OR_SKIP(name, value);
        EXPECT_EQ(dos::open_append(dos(name).c_str()), -1) << name;
        EXPECT_EQ(dos::create_truncate(dos(name).c_str()), -1) << name;
        EXPECT_FALSE(dos::remove_file(dos(name).c_str())) << name;
        EXPECT_EQ(content(name), "keep") << name;
    }
}

// A link counts as its target only when root or the running user owns it;
// anyone else's counts as missing for every service, whether it is the last
// part of the path or a folder on the way, and nothing behind it changes.
TEST_F(FilesTest, LinksOfAnotherOwnerCountAsMissing) {
    for (bool nobody : {false, true}) {
        const std::string what = nobody ? "nobody's link" : "own link";
        ::system(("rm -rf '" + path("OUT") + "' '" + path("L") + "' '" + path("DIR") + "'").c_str());
        make_dir("OUT");
        make_file("OUT/target", "keep");
        if (!make_link(path("OUT/target"), path("L"), nobody) ||
            !make_link(path("OUT"), path("DIR"), nobody))
            GTEST_SKIP() << "cannot make a link owned by nobody here (needs root)";
        for (const char *name : {"L", "DIR\\target"}) {
            const std::string where = what + ", " + name;
            int h = dos::open_read(dos(name).c_str());
            EXPECT_EQ(h >= 0, !nobody) << where;
            if (h >= 0) dos::close(h);
            h = dos::open_append(dos(name).c_str());
            EXPECT_EQ(h >= 0, !nobody) << where;
            if (h >= 0) dos::close(h);
            dos::FileMark mark;
            dos::mark_file(dos(name).c_str(), mark);
            EXPECT_EQ(mark.exists, !nobody) << where;
            dos::FindRecord rec;
            EXPECT_EQ(dos::find_first(dos(name).c_str(), 0, rec), !nobody) << where;
        }
        dos::FindRecord rec;
        EXPECT_EQ(dos::find_first(dos("DIR\\*.*").c_str(), 0, rec), !nobody) << what;
        dos::find_close(rec);
        // Truncating through nobody's link does nothing; a new file is not
        // made through it either.
        if (nobody) {
            EXPECT_EQ(dos::create_truncate(dos("DIR\\target").c_str()), -1) << what;
            EXPECT_EQ(dos::create_truncate(dos("L").c_str()), -1) << what;
        }
        EXPECT_EQ(content("OUT/target"), "keep") << what;
        EXPECT_EQ(dos::remove_file(dos("L").c_str()), !nobody) << what;
        EXPECT_EQ(exists("L"), nobody) << what;
        EXPECT_EQ(content("OUT/target"), "keep") << what;
    }
}

// A file's mark: the same file unchanged compares equal; rewritten, replaced
// or made since does not. remove_if_changed deletes only the latter.
TEST_F(FilesTest, MarksTellAFileLeftAloneFromOneMadeOrRewritten) {
    struct Case {
        const char *what;
        bool there_before;
        void (*change)(FilesTest &t);
        bool removed;
    };
    const Case cases[] = {
        {"left alone", true, [](FilesTest &) {}, false},
        {"made", false, [](FilesTest &t) { t.make_file("CONV.OUT", "new"); }, true},
        {"rewritten", true, [](FilesTest &t) { t.make_file("CONV.OUT", "rewritten"); }, true},
        {"replaced", true,
         [](FilesTest &t) {
             t.make_file("OTHER", "old");
             ::rename(t.path("OTHER").c_str(), t.path("CONV.OUT").c_str());
         },
         true},
        {"neither there nor made", false, [](FilesTest &) {}, false},
    };
    for (const Case &c : cases) {
        ::unlink(path("CONV.OUT").c_str());
        if (c.there_before) make_file("CONV.OUT", "old");
        dos::FileMark before;
        dos::mark_file(dos("conv.out").c_str(), before);
        EXPECT_EQ(before.exists, c.there_before) << c.what;
        c.change(*this);
        dos::FileMark after;
        dos::mark_file(dos("CONV.OUT").c_str(), after);
        EXPECT_EQ(dos::same_mark(before, after), !c.removed) << c.what;
        EXPECT_EQ(dos::remove_if_changed(dos("CONV.OUT").c_str(), before), c.removed) << c.what;
        EXPECT_EQ(exists("CONV.OUT"), !c.removed && c.there_before) << c.what;
    }
}

} // namespace
