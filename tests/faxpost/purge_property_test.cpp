// The purge of INFILE over real files, against hostile callers and local
// users: random and odd names (backslashes, dots, names equal but for case),
// links of both owners to files, folders and places outside, FIFOs,
// subfolders with files, read-only, hidden and system files, dates around
// the age limit. Afterwards exactly the stale ordinary entries of INFILE
// itself are gone, and everything else, inside and outside, is as before,
// byte for byte. Also the folder swapped for a link or another folder while
// the search runs, at every step through the fault seam and for real.
//
// PURGE_PROPERTY_CASES and PURGE_PROPERTY_SEED run it longer by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "dos/fault_seam.h"
#include "faxpost/purge.h"
#include "support/test_files.h"
#include "support/test_files_posix.h"

namespace fs = std::filesystem;

namespace {

const time_t kDay = 86400;

int remove_one(const char *path, const struct stat *, int, struct FTW *)
{
    ::chmod(path, 0700);
    ::remove(path);
    return 0;
}

// One entry of a tree as it stands: type, mode, owner, date, extended
// attribute, and the bytes of a file or the text of a link.
std::string describe(const std::string &path, const struct stat &st)
{
    std::string d = std::to_string(st.st_mode) + "/" + std::to_string(st.st_uid) + "/" +
                    std::to_string(static_cast<long long>(st.st_mtime)) + "/";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        d += "link:" + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        return d;
    }
    char attr[256];
    ssize_t n = ::getxattr(path.c_str(), "user.DOSATTRIB", attr, sizeof attr);
    d += "attr:" + std::string(attr, n > 0 ? static_cast<size_t>(n) : 0) + "/";
    if (S_ISREG(st.st_mode))
        d += "data:" + read_bytes(path);
    return d;
}

std::map<std::string, std::string> *g_snapshot;

int note_one(const char *path, const struct stat *st, int, struct FTW *)
{
    (*g_snapshot)[path] = describe(path, *st);
    return 0;
}

std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> out;
    g_snapshot = &out;
    ::nftw(root.c_str(), note_one, 16, FTW_PHYS);
    g_snapshot = nullptr;
    return out;
}

class PurgeTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        root_ = make_temp_dir("purge-property");
        ASSERT_FALSE(root_.empty());
        node_ = root_ / "node";
        infile_ = node_ / "INFILE";
        outside_ = root_ / "outside";
        ASSERT_NE(::getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        const struct passwd *pw = ::getpwnam("nobody");
        can_chown_ = ::geteuid() == 0 && pw != nullptr;
        // Keep clear of midnight, where "today" would change under a case.
        time_t now = std::time(nullptr);
        if (kDay - now % kDay < 30)
            ::sleep(static_cast<unsigned>(kDay - now % kDay) + 1);
        xattrs_ = probe_xattrs();
    }
    void TearDown() override
    {
        dos::fault::reset();
        if (::chdir(old_cwd_) != 0)
            ADD_FAILURE() << "cannot go back to " << old_cwd_;
        ::nftw(root_.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
    }

    bool probe_xattrs()
    {
        const fs::path p = root_ / "probe";
        write_bytes(p, "");
        bool ok = set_dos_attrib(p, 0x20);
        fs::remove(p);
        return ok;
    }

    void fresh_tree()
    {
        if (::chdir(root_.c_str()) != 0)
            ADD_FAILURE() << "chdir";
        for (const fs::path &d : {node_, outside_})
            ::nftw(d.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
        fs::create_directories(infile_);
        fs::create_directories(outside_ / "folder");
        if (::chdir(node_.c_str()) != 0)
            ADD_FAILURE() << "chdir";
    }

    void file(const fs::path &p, time_t when, const std::string &bytes = "data")
    {
        write_bytes(p, bytes);
        set_mtime(p, when);
    }

    fs::path root_, node_, infile_, outside_;
    char old_cwd_[4096];
    bool can_chown_ = false;
    bool xattrs_ = false;
};

// What the model expects of one entry made in INFILE.
struct Made {
    std::string name;
    bool goes;
};

TEST_F(PurgeTree, OnlyTheStaleOrdinaryEntriesOfInfileGo)
{
    const char *env_cases = std::getenv("PURGE_PROPERTY_CASES");
    const char *env_seed = std::getenv("PURGE_PROPERTY_SEED");
    const int cases = env_cases ? std::atoi(env_cases) : 300;
    const unsigned seed = env_seed ? static_cast<unsigned>(std::strtoul(env_seed, nullptr, 10))
                                   : 20261212u;
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    // Names a caller or a local user might give a file. The backslash
    // forms would reach other folders if the name were taken as a path.
    const std::vector<std::string> odd_names = {
        "x\\..\\..\\victim", "..\\victim", "SUB\\INNER.DAT", "\\etc\\victim", "C:\\victim",
        "a.b.c", "NOEXT", "...x", "name with blank", "LETTER.TXT", "letter.txt",
        "Letter.Txt", "*.*", "?", "\xe9t\xe9.txt", "victim", "INFILE", "-rf", "x/../y"};

    int done = 0;
    for (int c = 0; c < cases; ++c) {
        fresh_tree();
        const time_t now = std::time(nullptr);
        const time_t today = now - now % kDay;
        // Dates around the limit: well back, the day before yesterday,
        // yesterday at its ends, today at its ends, the future, before 1980
        // and far beyond 2107.
        const time_t dates[] = {today - 400 * kDay, today - 2 * kDay,  today - kDay,
                                today - 1,          today,             now,
                                today + kDay - 1,   today + 3 * kDay,  100000000,
                                4102444800,         7258118400LL,      today - kDay + 1};
        auto stale = [today](time_t when) {
            // The file's day lies more than a day back: yesterday or before
            // (the case is never run at midnight itself). Before 1980 is
            // 1980; after 2107 is 2107.
            return when < today;
        };
        auto random_date = [&]() { return dates[pick(static_cast<int>(sizeof dates / sizeof dates[0]))]; };

        // Victims outside INFILE: files that odd names would reach.
        file(node_ / "victim", today - 5 * kDay, "node victim");
        file(root_ / "victim", today - 5 * kDay, "root victim");
        file(outside_ / "STALE.DAT", today - 5 * kDay, "outside stale");
        file(outside_ / "FRESH.DAT", now, "outside fresh");
        file(outside_ / "folder" / "IN.DAT", today - 5 * kDay, "outside folder");

        std::vector<Made> made;
        std::map<std::string, bool> used;
        const int entries = 1 + pick(12);
        for (int i = 0; i < entries; ++i) {
            std::string name;
            if (pick(2) == 0)
                name = odd_names[static_cast<size_t>(pick(static_cast<int>(odd_names.size())))];
            else
                name = "F" + std::to_string(pick(1000)) + (pick(2) ? ".DAT" : "");
            if (pick(6) == 0)
                name = "." + name;
            if (name.find('/') != std::string::npos || used[name])
                continue;
            used[name] = true;
            const fs::path p = infile_ / name;
            const bool dotted = name[0] == '.';
            const time_t when = random_date();
            switch (pick(9)) {
            case 0: case 1: case 2: { // an ordinary file, or one with attributes
                file(p, when, "file " + name);
                bool ordinary = true, writable = true;
                switch (pick(6)) {
                case 0:
                    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read);
                    writable = false;
                    break;
                case 1:
                    if (xattrs_ && set_dos_attrib(p, 0x01)) writable = false;
                    break;
                case 2:
                    if (xattrs_ && set_dos_attrib(p, 0x02)) ordinary = false;
                    break;
                case 3:
                    if (xattrs_ && set_dos_attrib(p, 0x04)) ordinary = false;
                    break;
                case 4:
                    if (xattrs_) set_dos_attrib(p, 0x20);
                    break;
                default:
                    break;
                }
                set_mtime(p, when);
                made.push_back({name, !dotted && ordinary && writable && stale(when)});
                break;
            }
            case 3: { // a subfolder with a stale file and a stale date itself
                fs::create_directories(p);
                file(p / "INNER.DAT", today - 5 * kDay, "inner");
                set_mtime(p, today - 5 * kDay);
                made.push_back({name, false});
                break;
            }
            case 4: { // a FIFO
                ::mkfifo(p.c_str(), 0644);
                made.push_back({name, false});
                break;
            }
            case 5: case 6: case 7: { // a link of either owner
                const bool nobody = can_chown_ && pick(2) == 0;
                bool goes = false;
                fs::path target;
                switch (pick(5)) {
                case 0: // a stale or fresh file outside
                    target = pick(2) ? outside_ / "STALE.DAT" : outside_ / "FRESH.DAT";
                    goes = target.filename() == "STALE.DAT";
                    break;
                case 1: // a folder outside
                    target = outside_ / "folder";
                    break;
                case 2: // the node's victim, by a relative path
                    target = "../victim";
                    goes = true;
                    break;
                case 3: // nowhere
                    target = outside_ / "missing";
                    break;
                default: // a file inside INFILE itself, made now; its dot
                    // keeps it from the purge, so the link's fate does not
                    // hang on which of the two the directory lists first
                    target = ".T" + std::to_string(i) + ".TGT";
                    if (used[target.string()]) {
                        target = outside_ / "missing";
                        break;
                    }
                    used[target.string()] = true;
                    file(infile_ / target, when, "target");
                    made.push_back({target.string(), false});
                    goes = stale(when);
                    break;
                }
                if (!make_link(target, p, nobody))
                    continue;
                made.push_back({name, goes && !nobody && !dotted});
                break;
            }
            default: { // a file equal but for case to another
                std::string other = name;
                for (char &ch : other)
                    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
                    else if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
                if (other == name || used[other])
                    other = name + "x";
                if (used[other])
                    continue;
                used[other] = true;
                file(p, when, "one");
                const time_t other_when = random_date();
                file(infile_ / other, other_when, "other");
                made.push_back({name, !dotted && stale(when)});
                made.push_back({other, other[0] != '.' && stale(other_when)});
                break;
            }
            }
        }

        const auto before = snapshot(root_);
        const uint16_t count = purge_stale_files("INFILE", "*.*");
        const auto after = snapshot(root_);

        // The model: every entry that goes is gone, every other path of the
        // whole tree is exactly as it was.
        std::map<std::string, std::string> expected = before;
        int gone = 0;
        for (const Made &m : made) {
            if (!m.goes)
                continue;
            expected.erase((infile_ / m.name).string());
            ++gone;
        }
        // Removing entries changes the folder's own date: compare INFILE's
        // contents, not its status.
        expected.erase(infile_.string());
        auto got = after;
        got.erase(infile_.string());
        std::string names;
        for (const Made &m : made)
            names += " [" + m.name + (m.goes ? " goes]" : " stays]");
        EXPECT_EQ(got, expected) << "case " << c << " (seed " << seed << "):" << names;
        EXPECT_EQ(count, gone) << "case " << c << ":" << names;
        if (::testing::Test::HasFailure())
            break;
        ++done;
    }
    EXPECT_EQ(done, cases);
}

// INFILE swapped while the search runs, after its Nth step: renamed away and
// replaced by a link to another folder (the sysop's own kind of link, so one
// that would be followed by name), or by a new folder of the same files. The
// purge deletes in the folder its search opened and nowhere else.
struct Swap {
    fs::path infile, old, outside;
    int kind;
};

void swap_infile(void *arg)
{
    Swap *s = static_cast<Swap *>(arg);
    fs::rename(s->infile, s->old);
    if (s->kind == 0) {
        fs::create_directory_symlink(s->outside, s->infile);
    } else if (s->kind == 1) {
        fs::create_directory(s->infile);
        for (const auto &e : fs::directory_iterator(s->outside))
            if (e.is_regular_file())
                fs::copy_file(e.path(), s->infile / e.path().filename());
        for (const auto &e : fs::directory_iterator(s->infile))
            set_mtime(e.path(), std::time(nullptr) - 10 * kDay);
    }
}

TEST_F(PurgeTree, SwappingInfileDuringTheSearchReachesNoOtherFolder)
{
    const int files = 6;
    for (int kind = 0; kind < 3; ++kind) {
        for (int step = 1; step <= files + 1; ++step) {
            fresh_tree();
            const time_t old = std::time(nullptr) - 10 * kDay;
            for (int i = 0; i < files; ++i) {
                file(infile_ / ("F" + std::to_string(i) + ".DAT"), old, "infile");
                file(outside_ / ("F" + std::to_string(i) + ".DAT"), old, "outside");
            }
            Swap s{infile_, node_ / "INFILE.OLD", outside_, kind};
            dos::fault::reset();
            dos::fault::before_nth(dos::fault::kFind, static_cast<unsigned>(step), swap_infile, &s);
            const auto outside_before = snapshot(outside_);
            const uint16_t count = purge_stale_files("INFILE", "*.*");
            dos::fault::reset();
            const std::string where = "kind " + std::to_string(kind) + ", step " + std::to_string(step);
            EXPECT_EQ(snapshot(outside_), outside_before) << where;
            // Every file of the folder that was searched is gone, wherever
            // it has been moved to; the new INFILE (kind 1) keeps its own.
            EXPECT_EQ(count, files) << where;
            EXPECT_TRUE(fs::is_empty(node_ / "INFILE.OLD")) << where;
            if (kind == 1) {
                int left = 0;
                for (const auto &e : fs::directory_iterator(infile_)) {
                    (void)e;
                    ++left;
                }
                EXPECT_EQ(left, files) << where;
            }
        }
    }
}

// The same race for real: another thread keeps renaming INFILE away and
// putting a planter's link to the outside folder in its place while purges
// run.
TEST_F(PurgeTree, SwappingInfileForRealReachesNoOtherFolder)
{
    const int files = 40;
    for (int round = 0; round < 30; ++round) {
        fresh_tree();
        const time_t old = std::time(nullptr) - 10 * kDay;
        for (int i = 0; i < files; ++i) {
            file(infile_ / ("F" + std::to_string(i) + ".DAT"), old, "infile");
            file(outside_ / ("F" + std::to_string(i) + ".DAT"), old, "outside");
        }
        const auto outside_before = snapshot(outside_);
        std::atomic<bool> stop{false};
        const fs::path a = infile_, b = node_ / "INFILE.OLD", out = outside_;
        // The planter's link, made beside and moved into place whole, so
        // that it is never there with another owner.
        const fs::path spare = node_ / "SPARE";
        if (!make_link(out, spare, true))
            GTEST_SKIP() << "cannot make a link owned by nobody here (needs root)";
        const fs::path parked = node_ / "PARKED";
        std::thread swapper([&]() {
            while (!stop.load()) {
                // Plain calls: a failure (the other side not yet in place) is
                // part of the race.
                ::rename(a.c_str(), b.c_str());
                ::rename(spare.c_str(), a.c_str());
                std::this_thread::yield();
                ::rename(a.c_str(), spare.c_str());
                ::rename(b.c_str(), a.c_str());
                // Renamed instead of replaced: a search that opened INFILE
                // now sees it under another name.
                ::rename(a.c_str(), parked.c_str());
                std::this_thread::yield();
                ::rename(parked.c_str(), a.c_str());
            }
        });
        for (int i = 0; i < 5; ++i)
            purge_stale_files("INFILE", "*.*");
        stop.store(true);
        swapper.join();
        ASSERT_EQ(snapshot(outside_), outside_before) << "round " << round;
    }
}

} // namespace
