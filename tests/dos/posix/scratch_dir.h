// A scratch folder for the POSIX tests of the DOS layer: made fresh for each
// test, removed with everything in it afterwards, plus the small helpers to
// make files, links, FIFOs and DOS attributes in it.
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "support/test_files_posix.h"

namespace scratch {

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = make_temp_dir("dos_test").string();
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override {
        ::nftw(root_.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
    }

    // The POSIX path of a name in the scratch folder.
    std::string path(const std::string &rel) const { return root_ + "/" + rel; }

    // The same path as DOS text: a drive, and backslashes for separators.
    std::string dos(const std::string &rel) const {
        std::string s = "C:" + path(rel);
        for (char &c : s)
            if (c == '/') c = '\\';
        return s;
    }

    void make_file(const std::string &rel, const std::string &content = "x") const {
        int fd = ::open(path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << rel;
        ASSERT_EQ(::write(fd, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        ::close(fd);
    }

    void make_dir(const std::string &rel) const {
        ASSERT_EQ(::mkdir(path(rel).c_str(), 0755), 0) << rel;
    }

    std::string content(const std::string &rel) const {
        std::string s;
        int fd = ::open(path(rel).c_str(), O_RDONLY);
        if (fd < 0) return "<missing>";
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
        ::close(fd);
        return s;
    }

    bool exists(const std::string &rel) const {
        struct stat st;
        return ::lstat(path(rel).c_str(), &st) == 0;
    }

    // Sets user.DOSATTRIB; false when the file system takes no extended
    // attributes (the caller skips then).
    bool set_dosattrib(const std::string &rel, const std::string &value) const {
        return ::setxattr(path(rel).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
    }

    std::string root_;

private:
    static int remove_one(const char *p, const struct stat *, int, struct FTW *) {
        ::remove(p);
        return 0;
    }
};

} // namespace scratch

// Skips the test when the scratch folder's file system refuses user.DOSATTRIB.
#define SET_DOSATTRIB_OR_SKIP(rel, value)                                          \
    do {                                                                           \
        if (!set_dosattrib(rel, value))                                            \
            GTEST_SKIP() << "no user extended attributes here (errno " << errno    \
                         << ")";                                                   \
    } while (0)
