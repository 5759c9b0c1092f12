// The set-up check: a run's command line, settings and files looked at
// through the same rules and services a run uses, reported line by line,
// with nothing changed.
#include "faxpost/setup_check.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/environment.h"
#include "dos/files.h"
#include "dos/inspect.h"
#include "faxpost/caller_fields.h"
#include "faxpost/command_line.h"
#include "faxpost/purge.h"
#include "faxpost/request_list.h"
#include "shared/console.h"
#include "shared/timestamp.h"

namespace {

enum { kNativeSize = 4096 };

struct Package {
    const char *name;          // as the usage screen names it
    const char *programs[3];   // started from the fax program directory, in order
};

const Package kPackages[8] = {
    {"ZFAX v2.xx", {"zfax", nullptr}},
    {"ZFAX v3.xx", {"zfax", nullptr}},
    {"BitFax", {"bitfax", nullptr}},
    {"QuickLink II", {"convert", "qld001", nullptr}},
    {"The Complete PC FAX", {"convert", "ccomsend", nullptr}},
    {"FaxTalk Plus", {"convert", "sendafax", nullptr}},
    {"MultiExpressFAX", {"sendfax", nullptr}},
    {"BGFAX v1.3x", {"makefax", "bgfax", nullptr}},
};

// say: one finding, a plain line.
void say(const std::string &line)
{
    con_puts(line.c_str());
    con_puts("\n");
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

// check_option: an argument holding '/', as the scan takes it.
void check_option(const char *arg)
{
    const std::string u = upper(arg);
    const bool type = u.find("/TYPE=") != std::string::npos || u.find("/T=") != std::string::npos;
    const bool attempts =
        u.find("/ATTEMPTS=") != std::string::npos || u.find("/A=") != std::string::npos;
    if (type || attempts) {
        if (!has_digits(arg))
            say("argument " + shown(arg) + ": its value has no digits, so it is taken as 0");
        if (type && attempts)
            say("argument " + shown(arg) +
                ": sets both the type and the attempt limit, to the value after its first '='");
        return;
    }
    if (u == "/?") {
        say("argument " + shown(arg) + ": the usage request counts only as the first argument; ignored");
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
            say("argument " + shown(arg) + ": looks like " + meant + " without its '='; ignored");
            return;
        }
        if (keyword.size() >= 2 && edit_distance(keyword, "TYPE") <= 2) {
            say("argument " + shown(arg) + ": looks like /TYPE= misspelt; ignored, so it sets no type");
            return;
        }
        if (keyword.size() >= 4 && edit_distance(keyword, "ATTEMPTS") <= 3) {
            say("argument " + shown(arg) +
                ": looks like /ATTEMPTS= misspelt; ignored, so it sets no attempt limit");
            return;
        }
    }
    const dos::EntryInfo there = dos::look_at(arg);
    if (std::strchr(arg + 1, '/') != nullptr || there.kind == dos::kEntryFolder || !opens_option) {
        say("argument " + shown(arg) +
            ": looks like a path written with '/'; every argument holding '/' is an option, "
            "so it does not set the fax program directory; write it with backslashes: " +
            shown(with_backslashes(arg).c_str()));
        return;
    }
    say("argument " + shown(arg) + ": no such option; ignored");
}

// check_arguments: the arguments after "--check" that look like a mistake.
void check_arguments(int argc, char **argv)
{
    int last_dir = -1;
    for (int i = 2; i < argc; ++i)
        if (std::strchr(argv[i], '/') == nullptr)
            last_dir = i;
    for (int i = 2; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strchr(arg, '/') != nullptr) {
            check_option(arg);
            continue;
        }
        if (arg[0] == '-') {
            // "-T=7" holds no '/', so the scan takes it for the directory.
            std::string meant = "/" + std::string(arg + std::strspn(arg, "-"));
            say("argument " + shown(arg) +
                ": taken as the fax program directory, since options begin with '/' (" +
                shown(meant.c_str()) + ")");
        }
        if (i != last_dir)
            say("argument " + shown(arg) + ": a later directory argument replaces it");
    }
    if (last_dir < 0)
        say("no fax program directory given: the packages are looked for in \\");
}

// check_programs: the fax program directory and each program the type
// needs. False when a run would not start every one of them.
bool check_programs(const RunState &run)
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
        say(text);
        return false;
    }
    if (run.fax_type > 7) {
        std::snprintf(text, sizeof text,
                      "fax program type %d: no package; a run sends nothing (the attempted notice only)",
                      run.fax_type);
        say(text);
        return false;
    }
    const Package &pkg = kPackages[run.fax_type];
    std::snprintf(text, sizeof text, "fax program type %d: %s", run.fax_type, pkg.name);
    say(text);

    bool all_start = true;
    if (run.fax_type <= 1) {
        std::snprintf(text, sizeof text, "attempt limit: %d", run.attempt_limit);
        say(text);
        if (run.attempt_limit <= 0) {
            say("attempt limit: below 1, so zfax is never started and every fax gets the FAILED notice");
            all_start = false;
        }
    }
    for (const char *const *name = pkg.programs; *name; ++name) {
        char program_path[kPathSize];
        const int n = std::snprintf(program_path, sizeof program_path, "%s%s", run.fax_dir, *name);
        std::string line = std::string("program ") + *name + ": ";
        char found[kNativeSize];
        if (n < 0 || n >= static_cast<int>(sizeof program_path)) {
            say(line + "its path is too long; not startable");
            all_start = false;
            continue;
        }
        if (!dos::find_program_file(program_path, found, sizeof found)) {
            say(line + "missing: no " + *name + ", " + *name + ".COM or " + *name + ".EXE in " +
                native(run.fax_dir));
            all_start = false;
            continue;
        }
        const dos::EntryInfo prog = dos::look_at(found);
        if (prog.kind != dos::kEntryFile) {
            say(line + shown(found) + " is not a regular file; not startable");
            all_start = false;
        } else if (!prog.runnable) {
            say(line + shown(found) + " may not be run by this user (no execute permission); not startable");
            all_start = false;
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
    return all_start;
}

// check_messages: SBBSCTRL, the message folder, and the caller's message
// file when the list names a user.
void check_messages(const char *sbbsctrl)
{
    if (sbbsctrl == nullptr)
        say("SBBSCTRL: not set, so the data directory is the relative (null)\\..\\DATA\\ and "
            "notices fail or land below the node folder");
    else
        say("SBBSCTRL: " + shown(sbbsctrl));
    if (g_data_dir_too_long) {
        say("message folder: the data directory is too long; every notice would fail");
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
    say(line);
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
        say("FAXPEND.LST: present, but it cannot be opened for reading");
        return;
    case kListNoStream:
        say("FAXPEND.LST: present, but there is no memory to read it");
        return;
    case kListReadFailed:
        say("FAXPEND.LST: present, but it cannot be read to its end: a run would send nothing");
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
        say("FAXPEND.LST: read-only, so a run could not delete it and would send nothing");
    else if (!dos::look_at(".").writable)
        say("FAXPEND.LST: the node folder is NOT writable by this user, so a run could not "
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

// check_record: where the run record would go.
void check_record()
{
    const char *path = dos::get_env("FAXPOST_LOG");
    if (path == nullptr || path[0] == '\0') {
        say("FAXPOST_LOG: not set: runs keep no record");
        return;
    }
    const dos::EntryInfo file = dos::look_at(path);
    std::string line = "FAXPOST_LOG: " + shown(path) + " is " + native(path) + ": ";
    if (file.kind == dos::kEntryFile)
        line += file.writable ? "runs append their record to it"
                              : "it cannot be appended to by this user: runs keep no record";
    else if (file.kind == dos::kEntryMissing) {
        // The folder it would be made in: the text up to its last separator.
        std::string folder = path;
        const size_t cut = folder.find_last_of("/\\");
        folder = cut == std::string::npos ? "." : folder.substr(0, cut + 1);
        const dos::EntryInfo where = dos::look_at(folder.c_str());
        if (where.kind != dos::kEntryFolder)
            line += "its folder does not exist: runs keep no record";
        else if (!where.writable)
            line += "not there, and its folder is NOT writable by this user: runs keep no record";
        else
            line += "not there yet; the first run makes it";
    }
    else
        line += "not a file: runs keep no record";
    say(line);
}

} // namespace

int setup_check(RunState &run, int argc, char **argv)
{
    run_state_init(run);
    const char *sbbsctrl = dos::get_env("SBBSCTRL");
    set_data_dir(sbbsctrl);

    check_arguments(argc, argv);

    // The scan itself, on a copy: it upper-cases option arguments in place.
    std::vector<std::string> copies(argv, argv + argc);
    std::vector<char *> args;
    args.push_back(copies[0].data());
    for (int i = 2; i < argc; ++i)
        args.push_back(copies[i].data());
    bool programs_ok = false;
    if (!scan_arguments(run, static_cast<int>(args.size()), args.data()))
        say("fax program directory: longer than 255 characters: a run stops before the list");
    else
        programs_ok = check_programs(run);

    check_messages(sbbsctrl);
    check_list(run);
    check_purge();
    check_record();

    say(programs_ok ? "result: a run would start every program it needs"
                    : "result: a run would NOT start every program it needs");
    return programs_ok ? 0 : 1;
}
