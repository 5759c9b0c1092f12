// The set-up check: a run's command line, settings and files looked at
// through the same rules and services a run uses, reported line by line,
// with nothing changed.
#include "faxpost/setup_check.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/environment.h"
#include "dos/files.h"
#include "dos/inspect.h"
#include "faxpost/caller_fields.h"
#include "faxpost/command_line.h"
#include "faxpost/outcomes.h"
#include "faxpost/packages.h"
#include "faxpost/purge.h"
#include "faxpost/request_list.h"
#include "faxpost/server_probe.h"
#include "shared/console.h"
#include "shared/timestamp.h"

namespace {

enum { kNativeSize = 4096 };

// What a finding would cost; each finding's line begins with its word.
enum FindingKind { kFaxesLost, kNoticesLost, kNotAsAsked, kFindingKinds };

const char *const kFindingWords[kFindingKinds] = {"FAXES LOST: ", "NOTICES LOST: ", "NOT AS ASKED: "};

// The findings of this check, by kind.
unsigned g_findings[kFindingKinds];

// say: one line that only informs.
void say(const std::string &line)
{
    con_puts(line.c_str());
    con_puts("\n");
}

// finding: one line of something that would make a run lose a fax or a
// notice, or not do what its command line seems to ask.
void finding(FindingKind kind, const std::string &line)
{
    ++g_findings[kind];
    say(kFindingWords[kind] + line);
}

// shown: a text as the check shows it, in double quotes, with control bytes
// and bytes from 0x7F up as \xNN, so that no argument or list field can
// move the cursor or pass for a line of its own.
std::string shown(const char *text)
{
    std::string out = "\"";
    for (const char *p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7F || c == '"') {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string native(const char *dos_path)
{
    char out[kNativeSize];
    return dos::native_path(dos_path, out, sizeof out) ? shown(out) : "(a path too long to show)";
}

std::string upper(const char *text)
{
    std::string out = text;
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// edit_distance: letters to change, add, drop or swap with a neighbour to
// turn one word into the other ("TPYE" is one swap from "TYPE").
size_t edit_distance(const std::string &a, const std::string &b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            size_t best = std::min(std::min(d[i - 1][j] + 1, d[i][j - 1] + 1), d[i - 1][j - 1] + cost);
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[i - 2][j - 2] + 1);
            d[i][j] = best;
        }
    }
    return d[a.size()][b.size()];
}

// has_digits: the option value after the first '=' holds a number (blanks
// and a sign may come first); without digits it reads as 0.
bool has_digits(const char *arg)
{
    const char *p = std::strchr(arg, '=');
    if (p == nullptr)
        return false;
    ++p;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    return *p >= '0' && *p <= '9';
}

// The backslash form of a path written with '/', as the directory argument
// must be written.
std::string with_backslashes(const char *arg)
{
    std::string out = arg;
    for (char &c : out)
        if (c == '/')
            c = '\\';
    return out;
}

// check_option: an argument holding '/', with what the scan took from it.
void check_option(const char *arg, const ArgumentScan &scan)
{
    const std::string u = upper(arg);
    const bool type = scan.sets_type;
    const bool attempts = scan.sets_attempts;
    if (type || attempts) {
        if (!has_digits(arg))
            finding(kNotAsAsked, "argument " + shown(arg) + ": its value has no digits, so it is taken as 0");
        if (type && attempts)
            finding(kNotAsAsked, "argument " + shown(arg) +
                ": sets both the type and the attempt limit, to the value after its first '='");
        return;
    }
    if (u == "/?") {
        finding(kNotAsAsked, "argument " + shown(arg) + ": the usage request counts only as the first argument; ignored");
        return;
    }
    // The keyword: the letters after the leading '/'.
    std::string keyword;
    size_t i = u[0] == '/' ? 1 : 0;
    while (i < u.size() && u[i] >= 'A' && u[i] <= 'Z')
        keyword += u[i++];
    const bool opens_option = u[0] == '/' && !keyword.empty() && u.find('/', 1) == std::string::npos;
    if (opens_option) {
        const char *meant = nullptr;
        if (keyword == "TYPE" || keyword == "T")
            meant = "/TYPE=";
        else if (keyword == "ATTEMPTS" || keyword == "A")
            meant = "/ATTEMPTS=";
        if (meant != nullptr) {
            finding(kNotAsAsked, "argument " + shown(arg) + ": looks like " + meant + " without its '='; ignored");
            return;
        }
        if (keyword.size() >= 2 && edit_distance(keyword, "TYPE") <= 2) {
            finding(kNotAsAsked, "argument " + shown(arg) + ": looks like /TYPE= misspelt; ignored, so it sets no type");
            return;
        }
        if (keyword.size() >= 4 && edit_distance(keyword, "ATTEMPTS") <= 3) {
            finding(kNotAsAsked, "argument " + shown(arg) +
                ": looks like /ATTEMPTS= misspelt; ignored, so it sets no attempt limit");
            return;
        }
    }
    const dos::EntryInfo there = dos::look_at(arg);
    if (std::strchr(arg + 1, '/') != nullptr || there.kind == dos::kEntryFolder || !opens_option) {
        finding(kNotAsAsked, "argument " + shown(arg) +
            ": looks like a path written with '/'; every argument holding '/' is an option, "
            "so it does not set the fax program directory; write it with backslashes: " +
            shown(with_backslashes(arg).c_str()));
        return;
    }
    finding(kNotAsAsked, "argument " + shown(arg) + ": no such option; ignored");
}

// check_arguments: the arguments after "--check" that look like a mistake.
void check_arguments(int argc, char **argv)
{
    // Each argument as the scan takes it (a copy: the scan upper-cases
    // options in place).
    std::vector<ArgumentScan> scans;
    int last_dir = -1;
    for (int i = 2; i < argc; ++i) {
        std::string copy = argv[i];
        scans.push_back(scan_argument(&copy[0]));
        if (!scans.back().option)
            last_dir = i;
    }
    for (int i = 2; i < argc; ++i) {
        const char *arg = argv[i];
        if (scans[static_cast<size_t>(i - 2)].option) {
            check_option(arg, scans[static_cast<size_t>(i - 2)]);
            continue;
        }
        if (arg[0] == '-') {
            // "-T=7" holds no '/', so the scan takes it for the directory.
            std::string meant = "/" + std::string(arg + std::strspn(arg, "-"));
            finding(kNotAsAsked, "argument " + shown(arg) +
                ": taken as the fax program directory, since options begin with '/' (" +
                shown(meant.c_str()) + ")");
        }
        if (i != last_dir)
            finding(kNotAsAsked, "argument " + shown(arg) + ": a later directory argument replaces it");
    }
    if (last_dir < 0)
        say("no fax program directory given: the packages are looked for in \\");
}

// check_programs: the fax program directory and each program the type
// needs.
void check_programs(const RunState &run)
{
    const dos::EntryInfo dir = dos::look_at(run.fax_dir);
    std::string line = "fax program directory: " + shown(run.fax_dir) + " is " + native(run.fax_dir);
    if (dir.kind == dos::kEntryFolder)
        line += ": a folder";
    else if (dir.kind == dos::kEntryMissing)
        line += ": no such folder";
    else
        line += ": not a folder";
    const bool absolute = run.fax_dir[0] == '\\' ||
                          (run.fax_dir[0] != '\0' && run.fax_dir[1] == ':' && run.fax_dir[2] == '\\');
    if (!absolute)
        line += " (relative: found from the folder FAXPOST runs in)";
    say(line);

    char text[96];
    if (run.fax_type < 0) {
        std::snprintf(text, sizeof text, "fax program type %d: no package; a run does nothing with the faxes",
                      run.fax_type);
        finding(kFaxesLost, text);
        return;
    }
    if (run.fax_type > 7) {
        std::snprintf(text, sizeof text,
                      "fax program type %d: no package; a run sends nothing (the attempted notice only)",
                      run.fax_type);
        finding(kFaxesLost, text);
        return;
    }
    const Package &pkg = *package_of(run.fax_type);
    std::snprintf(text, sizeof text, "fax program type %d: %s", run.fax_type, pkg.name);
    say(text);

    if (run.fax_type <= 1) {
        std::snprintf(text, sizeof text, "attempt limit: %d", run.attempt_limit);
        say(text);
        if (run.attempt_limit <= 0) {
            finding(kFaxesLost, "attempt limit: below 1, so zfax is never started and every fax gets the FAILED notice");
        }
    }
    for (int step = 0; pkg.steps[step].program != nullptr; ++step) {
        // A program started twice (bgfax) is looked at once.
        const char *const *name = &pkg.steps[step].program;
        if (step > 0 && std::strcmp(*name, pkg.steps[step - 1].program) == 0)
            continue;
        char program_path[kPathSize];
        const int n = std::snprintf(program_path, sizeof program_path, "%s%s", run.fax_dir, *name);
        std::string line = std::string("program ") + *name + ": ";
        char found[kNativeSize];
        if (n < 0 || n >= static_cast<int>(sizeof program_path)) {
            finding(kFaxesLost, line + "its path is too long; not startable");
            continue;
        }
        if (!dos::find_program_file(program_path, found, sizeof found)) {
            finding(kFaxesLost, line + "missing: no " + *name + ", " + *name + ".COM or " + *name + ".EXE in " +
                native(run.fax_dir));
            continue;
        }
        const dos::EntryInfo prog = dos::look_at(found);
        if (prog.kind != dos::kEntryFile) {
            finding(kFaxesLost, line + shown(found) + " is not a regular file; not startable");
        } else if (!prog.runnable) {
            finding(kFaxesLost, line + shown(found) + " may not be run by this user (no execute permission); not startable");
        } else {
            say(line + shown(found) + ", startable");
        }
    }
    if (run.fax_type == 7) {
        // What bgfax_setting() gives: the directory without its backslash.
        std::string setting = std::string("BGFAX=") + run.fax_dir;
        setting.pop_back();
        say("environment of the BGFAX programs: " + shown(setting.c_str()));
    }
}

// check_messages: SBBSCTRL, the message folder, and the caller's message
// file when the list names a user.
void check_messages(const char *sbbsctrl)
{
    if (sbbsctrl == nullptr)
        finding(kNoticesLost, "SBBSCTRL: not set, so the data directory is the relative (null)\\..\\DATA\\ and "
            "notices fail or land below the node folder");
    else
        say("SBBSCTRL: " + shown(sbbsctrl));
    if (g_data_dir_too_long) {
        finding(kNoticesLost, "message folder: the data directory is too long; every notice would fail");
        return;
    }
    const std::string msgs = std::string(g_data_dir) + "MSGS\\";
    const dos::EntryInfo folder = dos::look_at(msgs.c_str());
    std::string line = "message folder: " + shown(msgs.c_str()) + " is " + native(msgs.c_str());
    if (folder.kind == dos::kEntryFolder)
        line += folder.writable ? ": a folder, writable by this user"
                                : ": a folder, NOT writable by this user: new message files cannot be made";
    else if (folder.kind == dos::kEntryMissing)
        line += ": no such folder: every notice would fail";
    else
        line += ": not a folder: every notice would fail";
    if (folder.kind == dos::kEntryFolder && folder.writable)
        say(line);
    else
        finding(kNoticesLost, line);
}

void check_message_file(int16_t user_number)
{
    if (g_data_dir_too_long)
        return;
    char path[kPathSize + 16];
    std::snprintf(path, sizeof path, "%sMSGS\\%4.4u.MSG", g_data_dir,
                  static_cast<unsigned>(static_cast<uint16_t>(user_number)));
    const dos::EntryInfo file = dos::look_at(path);
    std::string line = "message file: " + shown(path) + ": ";
    const std::string msgs = std::string(g_data_dir) + "MSGS\\";
    const dos::EntryInfo folder = dos::look_at(msgs.c_str());
    if (file.kind == dos::kEntryMissing && folder.kind != dos::kEntryFolder)
        line += "not there, and no message folder: notices would fail";
    else if (file.kind == dos::kEntryMissing && !folder.writable)
        line += "not there, and the message folder is NOT writable by this user: notices would fail";
    else if (file.kind == dos::kEntryMissing)
        line += "not there yet; the first notice makes it";
    else if (file.kind != dos::kEntryFile)
        line += "not a file: notices would fail";
    else if (file.read_only)
        line += "read-only: notices would fail";
    else if (!file.writable)
        line += "NOT writable by this user: notices would fail";
    else
        line += "notices are appended to it";
    if (line.find("notices would fail") != std::string::npos)
        finding(kNoticesLost, line);
    else
        say(line);
}

// check_list: FAXPEND.LST read as a run reads it, and left in place.
void check_list(RunState &run)
{
    unsigned left_out = 0;
    bool read_only = false;
    switch (peek_request_list(run, left_out, read_only)) {
    case kNoList:
        say("FAXPEND.LST: none here (no ordinary file of that name): a run would end at once, "
            "without a purge");
        return;
    case kListOpenFailed:
        finding(kFaxesLost, "FAXPEND.LST: present, but it cannot be opened for reading");
        return;
    case kListNoStream:
        finding(kFaxesLost, "FAXPEND.LST: present, but there is no memory to read it");
        return;
    case kListReadFailed:
        finding(kFaxesLost, "FAXPEND.LST: present, but it cannot be read to its end: a run would send nothing");
        return;
    default:
        break;
    }
    int refused = 0;
    for (int i = 0; i < run.request_count; ++i)
        if (check_caller_fields(run.doc_paths[i], run.fax_numbers[i]) != kFieldsOk)
            ++refused;
    char text[160];
    std::snprintf(text, sizeof text,
                  "FAXPEND.LST: present, user %u, %d request%s, %d would be refused, %u left out",
                  static_cast<unsigned>(static_cast<uint16_t>(run.user_number)), run.request_count,
                  run.request_count == 1 ? "" : "s", refused, left_out);
    say(text);
    for (int i = 0; i < run.request_count; ++i) {
        const CallerFieldVerdict v = check_caller_fields(run.doc_paths[i], run.fax_numbers[i]);
        if (v == kFieldsOk)
            continue;
        std::snprintf(text, sizeof text, "request %d would be refused: %s", i + 1, caller_field_reason(v));
        say(text);
    }
    if (read_only)
        finding(kFaxesLost, "FAXPEND.LST: read-only, so a run could not delete it and would send nothing");
    else if (!dos::look_at(".").writable)
        finding(kFaxesLost, "FAXPEND.LST: the node folder is NOT writable by this user, so a run could not "
            "delete the list and would send nothing");
    check_message_file(run.user_number);
}

// check_purge: what the purge would delete now, by the purge's own rule.
void check_purge()
{
    const dos::EntryInfo infile = dos::look_at("INFILE");
    if (infile.kind != dos::kEntryFolder) {
        say("INFILE: no such folder here: the purge deletes nothing");
        return;
    }
    unsigned due = 0, kept = 0;
    dos::FindRecord rec;
    for (bool more = dos::find_first("INFILE\\*.*", 0, rec); more; more = dos::find_next(rec)) {
        if (!is_stale(rec.date, timestamp_now_wide()))
            continue;
        if (rec.attrib & dos::kAttrReadOnly)
            ++kept;
        else
            ++due;
    }
    char text[160];
    std::snprintf(text, sizeof text, ": the purge would delete %u file%s now", due, due == 1 ? "" : "s");
    std::string line = "INFILE: " + native("INFILE") + text;
    if (kept > 0) {
        std::snprintf(text, sizeof text, " (%u more stale but read-only: %s)", kept,
                      kept == 1 ? "it stays" : "they stay");
        line += text;
    }
    if (!infile.writable)
        line += "; the folder is NOT writable by this user, so none would go";
    say(line);
}

// appendable: what becomes of lines appended to the file at PATH (a
// native path): the end of a line that says so, and whether they land.
// With MAKES_FOLDERS the writer makes the missing folders on the way, so
// the nearest folder that is there must let this user make them.
struct AppendTexts {
    const char *lands;   // lines land in the file there
    const char *first;   // the file is made by the first writer
    const char *lost;    // what is lost when they cannot land
};

bool appendable(const char *path, const AppendTexts &texts, std::string &line, bool makes_folders = false)
{
    const char *keeps = texts.lost;
    const dos::EntryInfo file = dos::look_at(path);
    const std::string lost = std::string(": ") + keeps;
    if (file.kind == dos::kEntryFile) {
        line += file.writable ? texts.lands : "it cannot be appended to by this user" + lost;
        return file.writable;
    }
    if (file.kind != dos::kEntryMissing) {
        line += "not a file" + lost;
        return false;
    }
    // The folder it would be made in: the text up to its last separator.
    std::string folder = path;
    const size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos ? "." : folder.substr(0, cut + 1);
    dos::EntryInfo where = dos::look_at(folder.c_str());
    while (makes_folders && where.kind == dos::kEntryMissing && folder.size() > 1) {
        folder.pop_back();
        const size_t up = folder.find_last_of("/\\");
        folder = up == std::string::npos ? "." : folder.substr(0, up + 1);
        where = dos::look_at(folder.c_str());
    }
    if (where.kind != dos::kEntryFolder)
        line += "its folder does not exist" + lost;
    else if (!where.writable)
        line += "not there, and its folder is NOT writable by this user" + lost;
    else
        line += texts.first;
    return where.kind == dos::kEntryFolder && where.writable;
}

// check_record: where the run record would go.
void check_record()
{
    const char *path = dos::get_env("FAXPOST_LOG");
    if (path == nullptr || path[0] == '\0') {
        say("FAXPOST_LOG: not set: runs keep no record");
        return;
    }
    std::string line = "FAXPOST_LOG: " + shown(path) + " is " + native(path) + ": ";
    if (appendable(path, {"runs append their record to it", "not there yet; the first run makes it", "runs keep no record"}, line))
        say(line);
    else
        finding(kNotAsAsked, line);
}

// check_status_setting: what the exit status will say.
void check_status_setting()
{
    const char *mode = dos::get_env("FAXPOST_STATUS");
    if (mode == nullptr || mode[0] == '\0')
        say("FAXPOST_STATUS: not set: a run exits with the number of files it purged");
    else if (std::strcmp(mode, "outcome") == 0)
        say("FAXPOST_STATUS: \"outcome\": a run exits with 0 when it did all it was asked, 2 when the "
            "list was not consumed, 3 when a notice could not be written, 4 when a program could not "
            "be started");
    else
        finding(kNotAsAsked, "FAXPOST_STATUS: " + shown(mode) +
                                 ": not \"outcome\", so it is ignored: a run exits with the number of "
                                 "files it purged");
}

// The adapters' settings.

#ifdef _WIN32
const char kListSeparator = ';';
#else
const char kListSeparator = ':';
#endif

bool is_absolute(const std::string &path)
{
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
           (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

// shipped_adapters: the program the type starts first is one of the
// adapters installed with faxpost: they find their library in the folder
// above their own, links resolved, as the adapter does itself.
bool shipped_adapters(const RunState &run)
{
    const Package *pkg = package_of(run.fax_type);
    if (pkg == nullptr)
        return false;
    char program_path[kPathSize];
    const int n = std::snprintf(program_path, sizeof program_path, "%s%s", run.fax_dir, pkg->steps[0].program);
    char found[kNativeSize];
    if (n < 0 || n >= static_cast<int>(sizeof program_path) ||
        !dos::find_program_file(program_path, found, sizeof found))
        return false;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(found, ec);
    return !ec && std::filesystem::is_regular_file(real.parent_path().parent_path() / "adapter-lib.sh", ec);
}

// startable_command: a command the adapters start by name, with no shell:
// found (a name without '/' along PATH, as the shell finds it) and runnable.
bool startable_command(const char *command, std::string &line)
{
    std::string path = command;
    if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos) {
        const char *search = dos::get_env("PATH");
        std::string dirs = search != nullptr ? search : "";
        path.clear();
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(kListSeparator, start);
            if (end == std::string::npos)
                end = dirs.size();
            const std::string dir = dirs.substr(start, end - start);
            const std::string candidate = (dir.empty() ? "." : dir) + "/" + command;
            const dos::EntryInfo there = dos::look_at(candidate.c_str());
            if (there.kind == dos::kEntryFile && there.runnable) {
                path = candidate;
                break;
            }
            start = end + 1;
        }
        if (path.empty()) {
            line += "not found along PATH; not startable";
            return false;
        }
        line += "found as " + shown(path.c_str()) + ", ";
    }
    const dos::EntryInfo there = dos::look_at(path.c_str());
    if (there.kind == dos::kEntryMissing) {
        line += "no such file; not startable";
        return false;
    }
    if (there.kind != dos::kEntryFile) {
        line += "not a regular file; not startable";
        return false;
    }
    if (!there.runnable) {
        line += "may not be run by this user (no execute permission); not startable";
        return false;
    }
    line += "startable";
    if (!is_absolute(path))
        line += " (relative: found from the folder FAXPOST runs in)";
    return true;
}

// running_as_root: the process runs as root, from the kernel's own account
// of it (the adapters ask "id"; the environment may not name the user).
[[maybe_unused]] bool running_as_root()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 4, "Uid:") == 0) {
            std::istringstream ids(line.substr(4));
            long real = -1, effective = -1;
            ids >> real >> effective;
            return effective == 0;
        }
    return false;
}

// adapter_log_default: where the adapters write their log when
// FAX_ADAPTER_LOG is not set, in adapter-lib.sh's order: the log or state
// folder a systemd unit gives; else /var/log/velmar-bbs-tools/USER/, when
// it is there (root's is made on first use); else the user's state folder.
// WHERE says which; empty when none is to be had (the adapters then write
// each line to their error output only).
[[maybe_unused]] std::string adapter_log_default(std::string &where)
{
    for (const char *name : {"LOGS_DIRECTORY", "STATE_DIRECTORY"}) {
        const char *value = dos::get_env(name);
        std::string dir = value != nullptr ? value : "";
        dir = dir.substr(0, dir.find(':'));
        if (!dir.empty() && dir[0] == '/' && dos::look_at(dir.c_str()).kind == dos::kEntryFolder) {
            where = std::string("the unit's ") + (name[0] == 'L' ? "log" : "state") + " folder";
            return dir + "/fax-adapter.log";
        }
    }
    const char *user = dos::get_env("USER");
    if (user == nullptr || user[0] == '\0')
        user = dos::get_env("LOGNAME");
    if ((user == nullptr || user[0] == '\0') && running_as_root())
        user = "root";
    if (user != nullptr && user[0] != '\0' && std::strchr(user, '/') == nullptr) {
        const std::string dir = std::string("/var/log/velmar-bbs-tools/") + user;
        const dos::EntryInfo there = dos::look_at(dir.c_str());
        const bool made_for_root = std::strcmp(user, "root") == 0 && there.kind == dos::kEntryMissing;
        if ((there.kind == dos::kEntryFolder && there.writable) || made_for_root) {
            where = made_for_root ? "their default for root, made on first use" : "their default for this user";
            return dir + "/fax-adapter.log";
        }
    }
    const char *state = dos::get_env("XDG_STATE_HOME");
    std::string dir;
    if (state != nullptr && state[0] == '/')
        dir = state;
    else {
        const char *home = dos::get_env("HOME");
        if (home == nullptr || home[0] == '\0' || dos::look_at(home).kind != dos::kEntryFolder)
            return "";
        dir = std::string(home) + "/.local/state";
    }
    where = "this user's state folder";
    return dir + "/velmar-bbs-tools/fax-adapter.log";
}

void check_document_dirs()
{
    const char *dirs = dos::get_env("FAX_DOCUMENT_DIRS");
    if (dirs == nullptr || dirs[0] == '\0') {
        finding(kFaxesLost, "FAX_DOCUMENT_DIRS: not set, so the adapters refuse every document; set it to "
                            "the folders the host keeps faxes in, or to ANY for every file this user can read");
        return;
    }
    if (std::strcmp(dirs, "ANY") == 0) {
        say("FAX_DOCUMENT_DIRS: ANY: a caller may have any file this user can read faxed");
        return;
    }
    say("FAX_DOCUMENT_DIRS: " + shown(dirs));
    const std::string list = dirs;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(kListSeparator, start);
        if (end == std::string::npos)
            end = list.size();
        const std::string dir = list.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        std::string line = "document folder " + shown(dir.c_str()) + ": ";
        if (!is_absolute(dir)) {
            finding(kNotAsAsked, line + "not absolute, so the adapters ignore it");
            continue;
        }
        const dos::EntryInfo there = dos::look_at(dir.c_str());
        if (there.kind == dos::kEntryFolder)
            say(line + "a folder; documents in it and below it are sent");
        else
            finding(kFaxesLost, line + (there.kind == dos::kEntryMissing ? "no such folder" : "not a folder") +
                                    ": documents named there are refused");
    }
}

// check_outcome_folder: where the sending program leaves each fax's
// pending-outcome record, as a run passes it on.
void check_outcome_folder()
{
    char folder[kOutcomeFolderSize];
    if (!outcome_folder(folder)) {
        finding(kNoticesLost, "outcome folder: none (FAX_OUTCOME_DIR not an absolute path, or no state folder "
                              "and no unit's StateDirectory=): the callers are never told how their faxes ended");
        return;
    }
    std::string line = "outcome folder: " + shown(folder) + ": ";
    const dos::EntryInfo there = dos::look_at(folder);
    if (there.kind == dos::kEntryFolder && there.writable) {
        say(line + "a folder, writable by this user; faxpost --outcomes tells the callers from it");
        return;
    }
    if (there.kind != dos::kEntryMissing) {
        finding(kNoticesLost, line + (there.kind == dos::kEntryFolder ? "NOT writable by this user"
                                                                       : "not a folder") +
                                  ": the callers are never told how their faxes ended");
        return;
    }
    // Made when missing: the nearest folder that is there must let this
    // user make it.
    std::string above = folder;
    dos::EntryInfo up{};
    do {
        const size_t cut = above.find_last_of('/');
        above = cut == std::string::npos || cut == 0 ? "/" : above.substr(0, cut);
        up = dos::look_at(above.c_str());
    } while (up.kind == dos::kEntryMissing && above != "/");
    if (up.kind == dos::kEntryFolder && up.writable)
        say(line + "not there yet; the first record makes it");
    else
        finding(kNoticesLost, line + "not there, and " + shown(above.c_str()) +
                                  " does not let this user make it: the callers are never told how their "
                                  "faxes ended");
}

// check_adapters: the settings the installed adapters need, when the fax
// program directory holds them or the settings show that they are meant.
void check_adapters(const RunState &run)
{
    const char *send = dos::get_env("FAX_SEND_COMMAND");
    const char *server = dos::get_env("FAXSERVER");
    const bool shipped = shipped_adapters(run);
    const bool send_set = send != nullptr && send[0] != '\0';
    const bool server_set = server != nullptr && server[0] != '\0';
    if (!shipped && !send_set && !server_set) {
        say("adapters: the fax program directory does not hold the installed adapters, and neither "
            "FAX_SEND_COMMAND nor FAXSERVER is set: their settings are not looked at");
        return;
    }
    if (shipped)
        say("adapters: the fax program directory holds the installed adapters");

    std::string line = "FAX_SEND_COMMAND: ";
    bool via_hylafax = server_set;
    if (!send_set) {
        if (shipped)
            finding(kFaxesLost, line + "not set, so the adapters send nothing: every fax fails "
                                       "(\"no sending program is configured\")");
    } else {
        line += shown(send) + ": ";
        if (startable_command(send, line))
            say(line);
        else
            finding(kFaxesLost, line);
        const char *base = std::strrchr(send, '/');
        via_hylafax = via_hylafax || std::strcmp(base != nullptr ? base + 1 : send, "send-hylafax") == 0;
    }

    const Package *pkg = package_of(run.fax_type);
    if (pkg != nullptr && pkg->converted != nullptr) {
        const char *convert = dos::get_env("FAX_CONVERT_COMMAND");
        line = "FAX_CONVERT_COMMAND: ";
        if (convert == nullptr || convert[0] == '\0') {
            say(line + "not set: the converting adapters hand each document on as it is");
        } else {
            line += shown(convert) + ": ";
            if (startable_command(convert, line))
                say(line);
            else
                finding(kFaxesLost, line);
        }
    }

    if (via_hylafax) {
        std::string reply;
        line = std::string("fax server ") + (server_set ? shown(server) : std::string("(FAXSERVER not set: the local one)")) + ": ";
        if (server_answers(server, kServerProbeMs, reply))
            say(line + "answers: " + shown(reply.c_str()));
        else
            finding(kFaxesLost, line + "does not answer: " + shown(reply.c_str()));
    }

    check_document_dirs();

    // The callers of types 2 to 7 are told "attempted"; their outcome
    // follows from the record the sending program leaves for the
    // collection ("faxpost --outcomes").
    if (via_hylafax && run.fax_type >= 2 && run.fax_type < kPackageCount)
        check_outcome_folder();

    const char *log = dos::get_env("FAX_ADAPTER_LOG");
    const bool set = log != nullptr && log[0] != '\0';
#ifdef _WIN32
    // The Windows adapter programs keep a log only where it is named.
    if (!set) {
        say("adapters' log: FAX_ADAPTER_LOG not set: their lines go to the error output only");
        return;
    }
#endif
    std::string where = "FAX_ADAPTER_LOG";
    const std::string path = set ? std::string(log) : adapter_log_default(where);
    line = "adapters' log: ";
    if (path.empty()) {
        finding(kNotAsAsked, line + "FAX_ADAPTER_LOG not set, and no folder of theirs (no unit's log folder, "
                                    "no /var/log/velmar-bbs-tools/USER, no home): their lines go to the "
                                    "error output only");
        return;
    }
    line += shown(path.c_str()) + " (" + where + "): ";
    if (appendable(path.c_str(),
                   {"their lines are appended to it", "not there yet; the first line makes it",
                    "their lines go to the error output only"},
                   line, !set))
        say(line);
    else
        finding(kNotAsAsked, line);
}

} // namespace

int setup_check(RunState &run, int argc, char **argv)
{
    run_state_init(run);
    for (unsigned &n : g_findings)
        n = 0;
    const char *sbbsctrl = dos::get_env("SBBSCTRL");
    set_data_dir(sbbsctrl);

    check_arguments(argc, argv);

    // The scan itself, on a copy: it upper-cases option arguments in place.
    std::vector<std::string> copies(argv, argv + argc);
    std::vector<char *> args;
    args.push_back(copies[0].data());
    for (int i = 2; i < argc; ++i)
        args.push_back(copies[i].data());
    const bool scanned = scan_arguments(run, static_cast<int>(args.size()), args.data());
    if (!scanned)
        finding(kFaxesLost, "fax program directory: longer than 255 characters: a run stops before the list");
    else
        check_programs(run);

    check_messages(sbbsctrl);
    check_list(run);
    check_purge();
    check_record();
    check_status_setting();
    if (scanned)
        check_adapters(run);

    const unsigned total = g_findings[kFaxesLost] + g_findings[kNoticesLost] + g_findings[kNotAsAsked];
    if (total == 0) {
        say("result: nothing found that would lose a fax or a notice or not do as the command line asks");
        return 0;
    }
    char text[160];
    std::snprintf(text, sizeof text, "result: %u finding%s: faxes lost %u, notices lost %u, not as asked %u",
                  total, total == 1 ? "" : "s", g_findings[kFaxesLost], g_findings[kNoticesLost],
                  g_findings[kNotAsAsked]);
    say(text);
    return 1;
}
