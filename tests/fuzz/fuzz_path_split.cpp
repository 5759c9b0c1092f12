// Fuzz target: the DOS path split, the base name and the document extension.
// The input, up to a NUL, is a path; what follows the NUL is a fax number.
// - The split, into buffers of exactly their sizes, is checked against a
//   model: drive, directory, name and extension, each the whole part cut to
//   its buffer, and the bits that describe the whole parts.
// - The same path as a document path (in the form the list reader leaves a
//   field) goes through the real senders of types 2, 3, 5, 6 and 7, with a
//   fax program directory that does not exist, so every launch fails at once
//   and nothing is started. What they leave in the run's work texts shows
//   their choice: the base name (the first 8 characters of the name part),
//   the argument forms chosen by the document extension (from the FIRST '.'
//   of the whole path), and the converted file removed from the current
//   folder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "dos/path_split.h"
#include "faxpost/request_list.h"
#include "faxpost/run_state.h"
#include "faxpost/senders.h"
#include "fuzz_check.h"

namespace {

struct Parts {
    std::string drive, dir, name, ext;
    unsigned bits;
};

Parts model_split(const std::string &whole)
{
    Parts p{};
    size_t i = whole.find_first_not_of(' ');
    const std::string path = i == std::string::npos ? "" : whole.substr(i);
    size_t at = 0;
    if (path.size() >= 2 && path[1] == ':') {
        p.drive = path.substr(0, 2);
        p.bits |= dos::kSplitDrive;
        at = 2;
    }
    const std::string rest = path.substr(at);
    const size_t sep = rest.find_last_of("\\/");
    std::string tail = sep == std::string::npos ? rest : rest.substr(sep + 1);
    p.dir = sep == std::string::npos ? "" : rest.substr(0, sep + 1);
    if (tail == "." || tail == "..") {
        p.dir = rest;
        tail.clear();
    }
    if (!p.dir.empty())
        p.bits |= dos::kSplitDirectory;
    const size_t dot = tail.rfind('.');
    p.name = tail.substr(0, dot);
    p.ext = dot == std::string::npos ? "" : tail.substr(dot);
    if (dot != std::string::npos)
        p.bits |= dos::kSplitExtension;
    if (!p.name.empty())
        p.bits |= dos::kSplitFileName;
    if (tail.find_first_of("*?") != std::string::npos)
        p.bits |= dos::kSplitWildcards;
    return p;
}

bool equal_nocase(const std::string &a, const char *b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The document extension, from the first '.' anywhere, against a table.
bool direct(const std::string &doc, std::initializer_list<const char *> table)
{
    const size_t dot = doc.find('.');
    if (dot == std::string::npos)
        return false;
    for (const char *e : table)
        if (equal_nocase(doc.substr(dot), e))
            return true;
    return false;
}

// A field as the list reader leaves it: one line's text, trimmed.
std::string as_field(std::string s)
{
    s = s.substr(0, s.find('\n'));
    if (s.size() > 79)
        s.resize(79);
    char buf[kFieldSize] = {};
    std::memcpy(buf, s.data(), s.size());
    trim_line(buf);
    return buf;
}

// A name our file system takes as it is: letters, digits, '_' and '-'.
bool plain_name(const std::string &s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

// A file of the converted name that was there before and that no converter
// touched (no package is found here, so none runs) is somebody else's: it
// stays. It goes before the next type's turn.
void check_kept(const std::string &file)
{
    struct stat st;
    FUZZ_CHECK(::stat(file.c_str(), &st) == 0, "untouched file %s deleted", file.c_str());
    ::unlink(file.c_str());
}

void make_file(const std::string &file)
{
    FILE *f = std::fopen(file.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot create %s", file.c_str());
    std::fclose(f);
}

RunState g_run;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::make_scratch(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InScratch here;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t nul = input.find('\0');
    const std::string path = input.substr(0, nul);
    const std::string rest = nul == std::string::npos ? "" : input.substr(nul + 1);

    // The split, into heap buffers of exactly the documented sizes.
    std::vector<char> drive(dos::kDriveSize), dir(dos::kDirSize), name(dos::kNameSize),
        ext(dos::kExtSize);
    const unsigned bits = dos::path_split(path.c_str(), drive.data(), dir.data(), name.data(),
                                          ext.data());
    const Parts m = model_split(path);
    FUZZ_CHECK(bits == m.bits, "bits %#x, model %#x", bits, m.bits);
    FUZZ_CHECK(m.drive.substr(0, dos::kDriveSize - 1) == drive.data(), "drive");
    FUZZ_CHECK(m.dir.substr(0, dos::kDirSize - 1) == dir.data(), "directory");
    FUZZ_CHECK(m.name.substr(0, dos::kNameSize - 1) == name.data(), "name");
    FUZZ_CHECK(m.ext.substr(0, dos::kExtSize - 1) == ext.data(), "extension");
    // With no part cut, the four parts give back the path without its
    // leading blanks.
    if (m.dir.size() < dos::kDirSize && m.name.size() < dos::kNameSize &&
        m.ext.size() < dos::kExtSize) {
        const size_t lead = path.find_first_not_of(' ');
        FUZZ_CHECK(std::string(drive.data()) + dir.data() + name.data() + ext.data() ==
                       (lead == std::string::npos ? "" : path.substr(lead)),
                   "parts do not make up the path");
    }

    // The senders, on the path and the number as list fields.
    const std::string doc = as_field(path);
    const std::string number = as_field(rest);
    const std::string base = model_split(doc).name.substr(0, 8);
    run_state_init(g_run);
    std::strcpy(g_run.fax_dir, "NO-SUCH-PACKAGES\\");
    std::strcpy(g_run.doc_paths[0], doc.c_str());
    std::strcpy(g_run.fax_numbers[0], number.c_str());
    g_run.request_count = 1;
    g_run.request_index = 0;

    send_bitfax(g_run);
    FUZZ_CHECK(g_run.launch_result == -1, "type 2 started something");
    FUZZ_CHECK(std::string("-f") + doc + " -p" + number == g_run.arguments, "type 2 arguments");

    send_multiexpress(g_run);
    const std::string want6 = direct(doc, {".PCX", ".EPC", ".TXT", ".TIF", ".FAX"})
        ? number + " " + doc
        : "-it " + number + " " + doc;
    FUZZ_CHECK(want6 == g_run.arguments, "type 6 arguments \"%s\", model \"%s\"",
               g_run.arguments, want6.c_str());

    const bool plain = plain_name(base);
    if (plain)
        make_file(base + ".qfx");
    send_quicklink(g_run);
    FUZZ_CHECK(base == g_run.name, "base name \"%s\", model \"%s\"", g_run.name, base.c_str());
    FUZZ_CHECK("3 /F:" + base + ".qfx /FN:" + number == g_run.arguments, "type 3 arguments");
    if (plain)
        check_kept(base + ".qfx");

    if (plain)
        make_file(base + ".001");
    send_faxtalk(g_run);
    FUZZ_CHECK(base + ".001 " + number == g_run.arguments, "type 5 arguments");
    if (plain)
        check_kept(base + ".001");

    if (plain)
        make_file(base + ".OUT");
    send_bgfax(g_run);
    FUZZ_CHECK("/SEND:14400 " + base + ".OUT " + number == g_run.arguments, "type 7 arguments");
    const char *bgfax = std::getenv("BGFAX");
    FUZZ_CHECK(bgfax != nullptr && *bgfax == '\0', "BGFAX not left empty");
    if (plain)
        check_kept(base + ".OUT");
    return 0;
}
