// The Windows adapter programs' hostile ground, in process: the caller's
// document (judged by path before any open, then on the file opened), the
// converted file put in place in a folder others write, and the log. Real
// files in a scratch folder; a real named pipe stands for a device a caller
// names; the link owner rule through its probe, as Wine makes no reparse
// points.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "adapters/windows/adapter_log.h"
#include "adapters/windows/caller_document.h"
#include "adapters/windows/fax_rules.h"
#include "adapters/windows/new_file.h"
#include "dos/windows/reparse_rule.h"
#include "scratch.h"

namespace {

using wintest::ScratchDir;
using wintest::write_file;

// DocumentDirs: FAX_DOCUMENT_DIRS for one test (null: unset).
struct DocumentDirs {
    explicit DocumentDirs(const char *value) { set(value); }
    ~DocumentDirs() { set(nullptr); }
    static void set(const char *value) { _putenv_s("FAX_DOCUMENT_DIRS", value != nullptr ? value : ""); }
};

// InFolder: the current folder changed for one test.
struct InFolder {
    char saved[MAX_PATH];
    explicit InFolder(const std::string &dir)
    {
        GetCurrentDirectoryA(sizeof saved, saved);
        SetCurrentDirectoryA(dir.c_str());
    }
    ~InFolder() { SetCurrentDirectoryA(saved); }
};

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The probe of the link owner rule: entries whose path ends in "\LINKED"
// are junctions of another user.
dos::windows::LinkVerdict foreign_linked(HANDLE, const char *full_path)
{
    const size_t n = std::strlen(full_path);
    return n >= 7 && _stricmp(full_path + n - 7, "\\LINKED") == 0 ? dos::windows::kForeignLink
                                                                  : dos::windows::kNotALink;
}

struct ForeignLinks {
    ForeignLinks() { dos::windows::set_link_probe(foreign_linked); }
    ~ForeignLinks() { dos::windows::set_link_probe(nullptr); }
};

TEST(AdapterRules, DocumentPathsRefusedBeforeAnyOpen)
{
    const struct { const char *path; bool refused; } cases[] = {
        {"C:\\DOCS\\ORDER.TXT", false}, {"ORDER.TXT", false}, {"C:ORDER.TXT", false},
        {"\\DOCS\\A-B.PS", false}, {"DOCS/ORDER.PS", false}, {"CONFIG.TXT", false}, {"NULL.TXT", false},
        {"COM10.TXT", false}, {"C:\\LPT\\X.TXT", false}, {"AUXILIARY", false},
        // Network and device paths.
        {"\\\\host\\share\\x.txt", true}, {"//host/share/x.txt", true}, {"\\/host\\x", true},
        {"\\\\.\\pipe\\x", true}, {"\\\\?\\C:\\x.txt", true}, {"//?/C:/x.txt", true},
        {"\\??\\C:\\x.txt", true}, {"\\\\.\\C:", true},
        // Devices by name, in any case, with an extension, trailing blanks or dots.
        {"CON", true}, {"nul", true}, {"NUL.TXT", true}, {"C:\\DOCS\\COM1", true}, {"lpt1.ps", true},
        {"AUX", true}, {"PRN.", true}, {"C:\\X\\CON .TXT", true}, {"CONIN$", true}, {"conout$.x", true},
        {"COM\xFD.TXT", true}, {"LPT0", true}, {"C:\\NUL\\X.TXT", true},
        // Streams and device colons.
        {"ORDER.TXT:secret", true}, {"C:\\DOCS\\A.TXT::$DATA", true}, {"COM1:", true},
        // Quotes, options, wildcards, control bytes.
        {"\"-it", true}, {"DOC\".TXT", true}, {"-it", true}, {"/ERASE:ALL", true}, {"/DOCS/X.TXT", true},
        {"C:\\DOCS\\*.TXT", true}, {"ORDER?.TXT", true}, {"[AB].TXT", true}, {"A\x1b[2K.TXT", true},
        {"", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(adapter::path_refusal(c.path) != nullptr, c.refused) << adapter::quoted(c.path);
}

// A caller names a local pipe: it is refused, and the pipe sees no client
// (a network path would have made the node connect to the host named).
TEST(WindowsAdapter, DevicePathIsRefusedWithNoOpenAttempted)
{
    const std::string name = "\\\\.\\pipe\\velmar-adapter-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1,
                                   4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    OVERLAPPED wait = {};
    wait.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ConnectNamedPipe(pipe, &wait);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    DocumentDirs dirs("ANY");
    std::string bytes;
    for (const std::string &path : {name, "//./pipe/velmar-adapter-" + std::to_string(GetCurrentProcessId()),
                                    "\\\\?\\pipe\\velmar-adapter-" + std::to_string(GetCurrentProcessId())}) {
        EXPECT_FALSE(adapter::read_document("test", path.c_str(), bytes, true)) << path;
        EXPECT_FALSE(adapter::read_document("test", path.c_str(), bytes, false)) << path;
    }
    EXPECT_EQ(WaitForSingleObject(wait.hEvent, 200), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the adapter connected to the pipe";
    // The check itself sees a client: one that does open the pipe.
    HANDLE client = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(wait.hEvent, 2000), static_cast<DWORD>(WAIT_OBJECT_0));
    if (client != INVALID_HANDLE_VALUE)
        CloseHandle(client);
    CloseHandle(wait.hEvent);
    CloseHandle(pipe);
}

// FAX_DOCUMENT_DIRS: unset refuses every caller's document; ANY admits
// every readable file; a folder admits itself and below, not a sibling that
// shares the start of its name; the file opened is judged, links resolved;
// another user's link on the way counts as missing.
TEST(WindowsAdapter, CallersDocumentIsJudgedOnTheFileOpened)
{
    ScratchDir dir;
    for (const char *sub : {"FAX", "FAX\\SUB", "FAX-PRIVATE", "LINKED"})
        ASSERT_TRUE(CreateDirectoryA(dir.at(sub).c_str(), nullptr));
    for (const char *file : {"FAX\\A.PS", "FAX\\SUB\\B.PS", "FAX-PRIVATE\\C.PS", "LINKED\\D.PS", "E.PS"})
        write_file(dir.at(file), std::string("%!PS ") + file);
    const std::string fax = dir.at("FAX");
    const struct {
        const char *dirs;      // FAX_DOCUMENT_DIRS; null: unset
        const char *file;      // in the scratch folder
        bool admitted;
    } cases[] = {
        {nullptr, "FAX\\A.PS", false},
        {"", "FAX\\A.PS", false},
        {"ANY", "E.PS", true},
        {"ANY", "FAX-PRIVATE\\C.PS", true},
        {"any", "E.PS", false},   // the word is ANY; anything else is a folder list
        {"FAX", "FAX\\A.PS", true},
        {"FAX", "FAX\\SUB\\B.PS", true},
        {"FAX", "FAX-PRIVATE\\C.PS", false},
        {"FAX", "FAX\\..\\E.PS", false},
        {"FAX", "FAX\\NONE.PS", false},
        {"FAX", "FAX\\*.PS", false},
        {"FAX", "FAX\\A?.PS", false},
        {"FAX;LINKED", "LINKED\\D.PS", false},   // another user's junction: missing
        {"RELATIVE", "FAX\\A.PS", false},
    };
    ForeignLinks links;
    for (const auto &c : cases) {
        std::string value;
        if (c.dirs != nullptr)
            value = std::strcmp(c.dirs, "FAX") == 0          ? "C:\\NOWHERE;" + fax
                    : std::strcmp(c.dirs, "FAX;LINKED") == 0 ? fax + ";" + dir.at("LINKED")
                    : std::strcmp(c.dirs, "RELATIVE") == 0   ? "FAX"
                                                             : c.dirs;
        DocumentDirs dirs(c.dirs != nullptr ? value.c_str() : nullptr);
        std::string bytes;
        InFolder here(dir.path());
        const bool read = adapter::read_document("test", dir.at(c.file).c_str(), bytes, true);
        EXPECT_EQ(read, c.admitted) << (c.dirs ? c.dirs : "(unset)") << " " << c.file;
        if (read) {
            EXPECT_EQ(bytes, std::string("%!PS ") + c.file);
        }
    }
}

// A converted file (the second program's document) is read only in the
// current folder, where the converter put it.
TEST(WindowsAdapter, ConvertedFileIsReadOnlyFromTheCurrentFolder)
{
    ScratchDir dir;
    ASSERT_TRUE(CreateDirectoryA(dir.at("NODE").c_str(), nullptr));
    write_file(dir.at("NODE\\ORDER.QFX"), "%!PS converted");
    write_file(dir.at("SECRET.PS"), "%!PS secret");
    DocumentDirs dirs(nullptr);   // not asked for converted files
    InFolder here(dir.at("NODE"));
    std::string bytes;
    EXPECT_TRUE(adapter::read_document("test", "ORDER.QFX", bytes, false));
    EXPECT_EQ(bytes, "%!PS converted");
    EXPECT_FALSE(adapter::read_document("test", "..\\SECRET.PS", bytes, false));
    EXPECT_FALSE(adapter::read_document("test", dir.at("SECRET.PS").c_str(), bytes, false));
}

// Plays the local user who watches the node folder: the moment the
// temporary file appears, it tries to swap that name for a hard link to a
// file of its choosing, as a link swapped in between a create and a write
// by name would make the converter write there.
std::string g_victim;
bool g_swapped;
void swap_for_link(const char *temp)
{
    g_swapped = DeleteFileA(temp) && CreateHardLinkA(temp, g_victim.c_str(), nullptr);
}

TEST(WindowsAdapter, ConvertedFileIsWrittenThroughItsOwnHandleOnly)
{
    ScratchDir dir;
    InFolder here(dir.path());
    g_victim = dir.at("VICTIM.DAT");
    const struct {
        const char *name;
        bool swap_temp;         // the watcher swaps the temporary name
        bool plant_output;      // the output name is a hard link to the victim already
    } cases[] = {
        {"a plain output", false, false},
        {"the temporary name swapped", true, false},
        {"the output name planted", false, true},
    };
    for (const auto &c : cases) {
        write_file(g_victim, "root's file");
        DeleteFileA("ORDER.QFX");
        if (c.plant_output) {
            ASSERT_TRUE(CreateHardLinkA("ORDER.QFX", g_victim.c_str(), nullptr)) << c.name;
        }
        g_swapped = false;
        adapter::g_after_create = c.swap_temp ? swap_for_link : nullptr;
        std::string why;
        const bool put = adapter::put_new_file("ORDER.QFX", "%!PS the caller's", why);
        adapter::g_after_create = nullptr;
        EXPECT_TRUE(put) << c.name << ": " << why;
        EXPECT_FALSE(g_swapped) << c.name << ": the temporary file could be swapped while open";
        EXPECT_EQ(read_bytes(g_victim), "root's file") << c.name;
        EXPECT_EQ(read_bytes(dir.at("ORDER.QFX")), "%!PS the caller's") << c.name;
        // Nothing else is left in the folder.
        WIN32_FIND_DATAA fd;
        HANDLE find = FindFirstFileA(dir.at("*").c_str(), &fd);
        int entries = 0;
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (std::strcmp(fd.cFileName, ".") != 0 && std::strcmp(fd.cFileName, "..") != 0) {
                    ++entries;
                    EXPECT_TRUE(_stricmp(fd.cFileName, "ORDER.QFX") == 0 ||
                                _stricmp(fd.cFileName, "VICTIM.DAT") == 0)
                        << c.name << ": left " << fd.cFileName;
                }
            } while (FindNextFileA(find, &fd));
            FindClose(find);
        }
        EXPECT_EQ(entries, 2) << c.name;
    }
    // A folder under the output name is not replaced: the conversion fails
    // and leaves nothing behind.
    ASSERT_TRUE(CreateDirectoryA(dir.at("BUSY.QFX").c_str(), nullptr));
    std::string why;
    EXPECT_FALSE(adapter::put_new_file("BUSY.QFX", "%!PS", why));
}

// The log: caller bytes and server texts escaped; another user's link on
// its way counts as missing, so nothing is written through it.
TEST(WindowsAdapter, LogLinesAreEscapedAndFollowNoForeignLink)
{
    ScratchDir dir;
    ASSERT_TRUE(CreateDirectoryA(dir.at("LINKED").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(dir.at("LOGS").c_str(), nullptr));
    EXPECT_EQ(adapter::quoted("555\x1b[2K\r\nsent \"x\" \xe4\x7f"),
              "\"555\\x1B[2K\\x0D\\x0Asent \\x22x\\x22 \\xE4\\x7F\"");
    const struct {
        const char *log;   // in the scratch folder
        bool written;
    } cases[] = {
        {"LOGS\\ADAPTER.LOG", true},
        {"LINKED\\ADAPTER.LOG", false},
    };
    ForeignLinks links;
    for (const auto &c : cases) {
        _putenv_s("FAX_ADAPTER_LOG", dir.at(c.log).c_str());
        adapter::log_line("zfax", "refused: fax number " + adapter::quoted("555\x1b[1A\x1b[2K") +
                                      "\r\n2026-01-01 zfax job 1 sent\x9b");
        _putenv_s("FAX_ADAPTER_LOG", "");
        const std::string log = read_bytes(dir.at(c.log));
        EXPECT_EQ(exists(dir.at(c.log)), c.written) << c.log;
        if (c.written) {
            EXPECT_NE(log.find(" zfax refused: fax number \"555\\x1B[1A\\x1B[2K\"\\x0D\\x0A2026-01-01 zfax job 1 "
                               "sent\\x9B\r\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find('\x1b'), std::string::npos);
            EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line only";
        }
    }
}

} // namespace
