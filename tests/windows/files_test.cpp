// The DOS file services on Win32, against real files in a scratch folder:
// native attributes, sharing, appending, the directory search with mask 0 and
// the DOS date words in local time.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dos/fault_seam.h"
#include "dos/files.h"
#include "dos/inspect.h"
#include "dos/process.h"
#include "dos/windows/reparse_rule.h"
#include "scratch.h"

namespace {

using wintest::ScratchDir;
using wintest::write_file;

void set_attributes(const std::string &path, DWORD attributes)
{
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
}

// set_last_write: the file's last-write time, given in UTC.
void set_last_write(const std::string &path, WORD year, WORD month, WORD day, WORD hour,
                    WORD minute)
{
    SYSTEMTIME st = {};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
}

std::vector<std::string> search_names(const std::string &pattern)
{
    std::vector<std::string> names;
    dos::FindRecord rec;
    for (bool ok = dos::find_first(pattern.c_str(), 0, rec); ok; ok = dos::find_next(rec))
        names.push_back(rec.name);
    return names;
}

uint16_t date_word(int year, int month, int day)
{
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

TEST(WindowsFiles, AppendCreatesThenAddsAtTheEndAndNeverTruncates)
{
    ScratchDir dir;
    const std::string msg = dir.at("0042.MSG");
    int h = dos::open_append(msg.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos::write(h, "first\r\n", 7), 7);
    EXPECT_EQ(dos::close(h), 0);

    h = dos::open_append(msg.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos::write(h, "second\r\n", 8), 8);
    EXPECT_EQ(dos::close(h), 0);
    EXPECT_EQ(read_bytes(msg), "first\r\nsecond\r\n");

    // A new file is an ordinary one: not read-only, not hidden.
    const DWORD attributes = GetFileAttributesA(msg.c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              0u);
}

TEST(WindowsFiles, TwoAppendersEachWriteLandsWholeAtTheEnd)
{
    // Both handles are open at once, as two programs noting to one user;
    // every notice goes after whatever the other one wrote meanwhile.
    ScratchDir dir;
    const std::string msg = dir.at("0007.MSG");
    const int a = dos::open_append(msg.c_str());
    const int b = dos::open_append(msg.c_str());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(dos::write(a, "one\r\n", 5), 5);
    EXPECT_EQ(dos::write(b, "two\r\n", 5), 5);
    EXPECT_EQ(dos::write(a, "three\r\n", 7), 7);
    dos::close(a);
    dos::close(b);
    EXPECT_EQ(read_bytes(msg), "one\r\ntwo\r\nthree\r\n");
}

TEST(WindowsFiles, AppendRefusesMissingFolderAndFolder)
{
    ScratchDir dir;
    EXPECT_EQ(dos::open_append(dir.at("NOWHERE\\0001.MSG").c_str()), -1);
    ASSERT_TRUE(CreateDirectoryA(dir.at("MSGS").c_str(), nullptr));
    EXPECT_EQ(dos::open_append(dir.at("MSGS").c_str()), -1);
    // No folder was made on the way.
    EXPECT_EQ(GetFileAttributesA(dir.at("NOWHERE").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsFiles, BytesPassUnchanged)
{
    ScratchDir dir;
    const std::string bytes("\x0a\x0d\x1a\x00\xff\r\n", 7);
    const std::string tim = dir.at("QHOUR.TIM");
    int h = dos::create_truncate(tim.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos::write(h, bytes.data(), bytes.size()), 7);
    dos::close(h);
    EXPECT_EQ(read_bytes(tim), bytes);

    h = dos::open_read(tim.c_str());
    ASSERT_GE(h, 0);
    char buf[16];
    EXPECT_EQ(dos::read(h, buf, sizeof buf), 7);
    EXPECT_EQ(dos::read(h, buf, sizeof buf), 0);
    dos::close(h);
    EXPECT_EQ(std::string(buf, 7), bytes);
}

TEST(WindowsFiles, CreateTruncateEmptiesAnExistingFileWhateverItsCase)
{
    ScratchDir dir;
    write_file(dir.at("qhour.tim"), "old contents");
    const int h = dos::create_truncate(dir.at("QHOUR.TIM").c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos::write(h, "1234", 4), 4);
    dos::close(h);
    EXPECT_EQ(read_bytes(dir.at("qhour.tim")), "1234");
}

TEST(WindowsFiles, OpenReadIsDenyNone)
{
    // Another program holds QHOUR.TIM open for writing (sharing read and
    // write, as a deny-none opener does): reading still opens it.
    ScratchDir dir;
    const std::string tim = dir.at("QHOUR.TIM");
    write_file(tim, "abcd");
    HANDLE writer = CreateFileA(tim.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const int h = dos::open_read(tim.c_str());
    EXPECT_GE(h, 0);
    if (h >= 0)
        dos::close(h);
    CloseHandle(writer);
}

TEST(WindowsFiles, OpenReadRefusesMissingAndFolder)
{
    ScratchDir dir;
    EXPECT_EQ(dos::open_read(dir.at("FAXPEND.LST").c_str()), -1);
    EXPECT_EQ(dos::open_read(dir.path().c_str()), -1);
    EXPECT_EQ(dos::read(-1, nullptr, 0), -1);
    EXPECT_EQ(dos::close(12345), -1);
}

TEST(WindowsFiles, ReadOnlyIsRefusedBySystem)
{
    ScratchDir dir;
    const std::string file = dir.at("LOCKED.MSG");
    write_file(file, "keep");
    set_attributes(file, FILE_ATTRIBUTE_READONLY);

    EXPECT_FALSE(dos::remove_file(file.c_str()));
    EXPECT_EQ(read_bytes(file), "keep");

    // Windows refuses write access to a read-only file for everyone,
    // administrators included; under Wine run by root the layer refuses it
    // itself (Wine would leave it to the Unix open(), which root passes).
    const int append = dos::open_append(file.c_str());
    const int truncate = dos::create_truncate(file.c_str());
    EXPECT_EQ(append, -1);
    EXPECT_EQ(truncate, -1);
    if (append >= 0)
        dos::close(append);
    if (truncate >= 0)
        dos::close(truncate);
    EXPECT_EQ(read_bytes(file), "keep");
}

TEST(WindowsFiles, RemoveDeletesFilesOnly)
{
    ScratchDir dir;
    write_file(dir.at("stale.tif"), "x");
    EXPECT_TRUE(dos::remove_file(dir.at("STALE.TIF").c_str()));
    EXPECT_EQ(GetFileAttributesA(dir.at("stale.tif").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(dos::remove_file(dir.at("stale.tif").c_str()));
    ASSERT_TRUE(CreateDirectoryA(dir.at("SUB").c_str(), nullptr));
    EXPECT_FALSE(dos::remove_file(dir.at("SUB").c_str()));
}

TEST(WindowsFiles, SearchWithMaskZeroYieldsOrdinaryFilesOnly)
{
    ScratchDir dir;
    for (const char *name : {"plain.tif", "NODOT", "locked.tif", "archived.tif", "hidden.tif",
                             "system.tif"})
        write_file(dir.at(name), "x");
    set_attributes(dir.at("locked.tif"), FILE_ATTRIBUTE_READONLY);
    set_attributes(dir.at("archived.tif"), FILE_ATTRIBUTE_ARCHIVE);
    set_attributes(dir.at("hidden.tif"), FILE_ATTRIBUTE_HIDDEN);
    set_attributes(dir.at("system.tif"), FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(CreateDirectoryA(dir.at("SUBDIR").c_str(), nullptr));
    write_file(dir.at("SUBDIR\\inner.tif"), "x");

    const std::vector<std::string> found = search_names(dir.at("*.*"));
    const std::set<std::string> names(found.begin(), found.end());
    EXPECT_EQ(found.size(), names.size()) << "a file was yielded twice";
    EXPECT_EQ(names, (std::set<std::string>{"plain.tif", "NODOT", "locked.tif", "archived.tif"}));

    // The attribute word comes with each record.
    dos::FindRecord rec;
    ASSERT_TRUE(dos::find_first(dir.at("LOCKED.TIF").c_str(), 0, rec));
    EXPECT_EQ(std::string(rec.name), "locked.tif");
    EXPECT_TRUE(rec.attrib & dos::kAttrReadOnly);
    EXPECT_FALSE(dos::find_next(rec));
    EXPECT_EQ(rec.search, nullptr);
}

TEST(WindowsFiles, SearchMatchesWithoutCaseAndFailsOnMissingFolder)
{
    ScratchDir dir;
    write_file(dir.at("fax1.tif"), "x");
    write_file(dir.at("fax2.txt"), "x");
    EXPECT_EQ(search_names(dir.at("*.TIF")), std::vector<std::string>{"fax1.tif"});
    EXPECT_TRUE(search_names(dir.at("*.PCX")).empty());
    EXPECT_TRUE(search_names(dir.at("INFILE\\*.*")).empty());
}

TEST(WindowsFiles, DeletingTheYieldedFileKeepsTheSearchGoing)
{
    ScratchDir dir;
    std::set<std::string> made;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TIF";
        write_file(dir.at(name), "x");
        made.insert(name);
    }
    std::multiset<std::string> seen;
    dos::FindRecord rec;
    for (bool ok = dos::find_first(dir.at("*.*").c_str(), 0, rec); ok; ok = dos::find_next(rec)) {
        seen.insert(rec.name);
        EXPECT_TRUE(dos::remove_file(dir.at(rec.name).c_str())) << rec.name;
    }
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), made);
    EXPECT_EQ(seen.size(), made.size());
}

TEST(WindowsFiles, FindCloseEndsASearchEarly)
{
    ScratchDir dir;
    write_file(dir.at("a.tif"), "x");
    write_file(dir.at("b.tif"), "x");
    dos::FindRecord rec;
    ASSERT_TRUE(dos::find_first(dir.at("*.*").c_str(), 0, rec));
    dos::find_close(rec);
    EXPECT_EQ(rec.search, nullptr);
    EXPECT_FALSE(dos::find_next(rec));
}

TEST(WindowsFiles, DateWordIsTheLocalDateOfTheLastWrite)
{
    // TZ decides local time here, as it does for the clock. 03:30 UTC on
    // 15 June is 23:30 on the 14th in New York (daylight time, UTC-4).
    wintest::set_tz("EST5EDT");
    ScratchDir dir;
    struct Case {
        WORD year, month, day, hour, minute;  // last write, UTC
        uint16_t date;                        // DOS date word, local
    };
    const Case cases[] = {
        {2020, 6, 15, 3, 30, date_word(2020, 6, 14)},
        {2020, 6, 15, 4, 30, date_word(2020, 6, 15)},
        {2021, 1, 1, 4, 59, date_word(2020, 12, 31)},  // standard time, UTC-5
        {2021, 1, 1, 5, 0, date_word(2021, 1, 1)},
        {1975, 5, 5, 12, 0, date_word(1980, 1, 1)},    // before DOS's epoch
        {2040, 5, 10, 10, 40, date_word(2040, 5, 10)}, // past January 2038
        {2110, 3, 3, 12, 0, date_word(2107, 12, 31)},  // past the date word's end
        {2400, 1, 1, 12, 0, date_word(2107, 12, 31)},
    };
    for (const Case &c : cases) {
        const std::string file = dir.at("dated.tif");
        write_file(file, "x");
        set_last_write(file, c.year, c.month, c.day, c.hour, c.minute);
        dos::FindRecord rec;
        ASSERT_TRUE(dos::find_first(file.c_str(), 0, rec));
        EXPECT_EQ(rec.date, c.date) << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                    << ":" << c.minute << " UTC";
        dos::find_close(rec);
    }
}

} // namespace

namespace {

// Names are DOS code page bytes: 0x82 is e-acute in code page 437, where the
// Windows (ANSI) code page 1252 would read a low quotation mark.
TEST(WindowsFiles, NamesAreBytesInTheDosCodePage)
{
    if (GetOEMCP() != 437)
        GTEST_SKIP() << "the DOS code page here is " << GetOEMCP() << ", not 437";
    ScratchDir dir;
    const std::string name = "caf\x82.tif";
    const int h = dos::create_truncate(dir.at(name).c_str());
    ASSERT_GE(h, 0);
    dos::close(h);

    const std::wstring wide_dir(dir.path().begin(), dir.path().end());
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((wide_dir + L"\\caf*.tif").c_str(), &fd);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::wstring(fd.cFileName), L"caf\u00e9.tif");
    FindClose(find);

    EXPECT_EQ(search_names(dir.at("CAF*.TIF")), std::vector<std::string>{name});
    EXPECT_TRUE(dos::remove_file(dir.at(name).c_str()));
}

// The fault seam reaches the Win32 bodies as it reaches the POSIX ones.
// The link owner rule. Wine makes no reparse points (CreateSymbolicLink
// makes nothing there), so a probe stands in for the system's answer:
// every entry whose path ends in "\\LINK" or "LINK.LST" is a junction or
// symbolic link, owned as g_link_owner says.
dos::windows::LinkVerdict g_link_owner = dos::windows::kNotALink;

bool ends_in(const char *path, const char *tail)
{
    const size_t n = std::strlen(path), t = std::strlen(tail);
    return n >= t && _stricmp(path + n - t, tail) == 0;
}

dos::windows::LinkVerdict probe_links(HANDLE, const char *full_path)
{
    if (ends_in(full_path, "\\LINK") || ends_in(full_path, "\\LINK.LST"))
        return g_link_owner;
    return dos::windows::kNotALink;
}

struct LinkProbe {
    explicit LinkProbe(dos::windows::LinkVerdict owner)
    {
        g_link_owner = owner;
        dos::windows::set_link_probe(probe_links);
    }
    ~LinkProbe() { dos::windows::set_link_probe(nullptr); }
};

// Every way FAXPOST and QHOUR resolve a path (the list, the message file,
// QHOUR.TIM, INFILE and its purge, the set-up check), through a folder and
// onto a file that are links: another user's counts as missing and nothing
// is read, written, made or deleted through it; an administrator's, SYSTEM's
// or this user's counts as what it points to.
TEST(WindowsFiles, AnotherUsersLinkOnTheWayCountsAsMissing)
{
    for (const auto owner : {dos::windows::kForeignLink, dos::windows::kTrustedLink}) {
        const bool foreign = owner == dos::windows::kForeignLink;
        SCOPED_TRACE(foreign ? "another user's link" : "a trusted link");
        ScratchDir dir;
        ASSERT_TRUE(CreateDirectoryA(dir.at("LINK").c_str(), nullptr));
        write_file(dir.at("LINK\\FAXPEND.LST"), "42\r\n");
        write_file(dir.at("LINK\\QHOUR.TIM"), "abcd");
        write_file(dir.at("LINK\\OLD.TIF"), "old");
        write_file(dir.at("LINK.LST"), "7\r\n");
        LinkProbe probe(owner);

        const std::string list = dir.at("LINK\\FAXPEND.LST");
        int h = dos::open_read(list.c_str());
        EXPECT_EQ(h >= 0, !foreign) << "open_read";
        if (h >= 0)
            dos::close(h);
        h = dos::open_read(dir.at("LINK.LST").c_str());
        EXPECT_EQ(h >= 0, !foreign) << "open_read of the link itself";
        if (h >= 0)
            dos::close(h);
        h = dos::open_append(dir.at("LINK\\0042.MSG").c_str());
        EXPECT_EQ(h >= 0, !foreign) << "open_append";
        if (h >= 0)
            dos::close(h);
        EXPECT_EQ(GetFileAttributesA(dir.at("LINK\\0042.MSG").c_str()) != INVALID_FILE_ATTRIBUTES, !foreign)
            << "a message file made through the link";
        h = dos::create_truncate(dir.at("LINK\\QHOUR.TIM").c_str());
        EXPECT_EQ(h >= 0, !foreign) << "create_truncate";
        if (h >= 0)
            dos::close(h);
        EXPECT_EQ(read_bytes(dir.at("LINK\\QHOUR.TIM")), foreign ? "abcd" : "");
        EXPECT_EQ(search_names(dir.at("LINK\\*.TIF")).size(), foreign ? 0u : 1u) << "find_first";
        dos::FileMark mark;
        dos::mark_file(list.c_str(), mark);
        EXPECT_EQ(mark.exists, !foreign) << "mark_file";
        EXPECT_EQ(dos::look_at(list.c_str()).kind, foreign ? dos::kEntryMissing : dos::kEntryFile)
            << "look_at";
        EXPECT_EQ(dos::remove_file(list.c_str()), !foreign) << "remove_file";
        EXPECT_EQ(GetFileAttributesA(list.c_str()) != INVALID_FILE_ATTRIBUTES, foreign);
        // Relative to the current folder and with ".." on the way, the same.
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        SetCurrentDirectoryA(dir.path().c_str());
        h = dos::open_read("LINK\\..\\LINK\\OLD.TIF");
        SetCurrentDirectoryA(cwd);
        EXPECT_EQ(h >= 0, !foreign) << "relative open_read";
        if (h >= 0)
            dos::close(h);
    }
}

// The owner test itself, on real security identifiers.
TEST(WindowsFiles, TrustedLinkOwnersAreAdministratorsSystemAndThisUser)
{
    auto well_known = [](WELL_KNOWN_SID_TYPE type, std::vector<BYTE> &buf) {
        buf.assign(SECURITY_MAX_SID_SIZE, 0);
        DWORD size = SECURITY_MAX_SID_SIZE;
        EXPECT_TRUE(CreateWellKnownSid(type, nullptr, buf.data(), &size));
        return static_cast<PSID>(buf.data());
    };
    std::vector<BYTE> a, b, c, d;
    EXPECT_TRUE(dos::windows::owner_trusted(well_known(WinBuiltinAdministratorsSid, a)));
    EXPECT_TRUE(dos::windows::owner_trusted(well_known(WinLocalSystemSid, b)));
    EXPECT_FALSE(dos::windows::owner_trusted(well_known(WinWorldSid, c)));
    EXPECT_FALSE(dos::windows::owner_trusted(well_known(WinBuiltinUsersSid, d)));
    EXPECT_FALSE(dos::windows::owner_trusted(nullptr));

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    BYTE buf[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf, sizeof buf, &size));
    CloseHandle(token);
    const PSID me = reinterpret_cast<TOKEN_USER *>(buf)->User.Sid;
    EXPECT_TRUE(dos::windows::owner_trusted(me));
    // Another user of the same machine: this user's identifier, last part changed.
    std::vector<BYTE> other(reinterpret_cast<BYTE *>(me), reinterpret_cast<BYTE *>(me) + GetLengthSid(me));
    DWORD *last = GetSidSubAuthority(other.data(), *GetSidSubAuthorityCount(other.data()) - 1);
    *last += 1;
    EXPECT_FALSE(dos::windows::owner_trusted(other.data()));

    // A plain folder and file are no links, whatever the system.
    ScratchDir dir;
    write_file(dir.at("PLAIN.TXT"), "x");
    for (const std::string &path : {dir.path(), dir.at("PLAIN.TXT")}) {
        HANDLE h = CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(dos::windows::link_verdict(h), dos::windows::kNotALink) << path;
        CloseHandle(h);
    }
}

TEST(WindowsFaultSeam, BodiesAskTheSeam)
{
    ScratchDir dir;
    const std::string msg = dir.at("0001.MSG");
    dos::fault::reset();

    dos::fault::fail_nth(dos::fault::kOpen, 1, 13);
    EXPECT_EQ(dos::open_append(msg.c_str()), -1);
    EXPECT_EQ(GetFileAttributesA(msg.c_str()), INVALID_FILE_ATTRIBUTES) << "the open was made";

    const int h = dos::open_append(msg.c_str());
    ASSERT_GE(h, 0);
    dos::fault::fail_nth(dos::fault::kWrite, 1, 28);
    EXPECT_EQ(dos::write(h, "lost\r\n", 6), -1);
    dos::fault::short_write_nth(1, 3);
    EXPECT_EQ(dos::write(h, "abcdef", 6), 3);
    dos::close(h);
    EXPECT_EQ(read_bytes(msg), "abc");

    dos::fault::fail_nth(dos::fault::kDelete, 1, 13);
    EXPECT_FALSE(dos::remove_file(msg.c_str()));
    EXPECT_EQ(read_bytes(msg), "abc");
    EXPECT_TRUE(dos::remove_file(msg.c_str()));

    dos::fault::fail_nth(dos::fault::kLaunch, 1, 8);
    EXPECT_EQ(dos::launch(PROBE_PATH, "probe", ""), -1);
    dos::fault::reset();
}

} // namespace
