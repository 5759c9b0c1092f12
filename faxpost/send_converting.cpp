// The converting senders of fax program types 2 to 7: each a fixed sequence
// of package programs (a converter, then the sending program), with the
// converted file removed from the current directory afterwards. Results of
// the packages are not looked at and nothing is reported: the attempted
// notice written before the send is all the caller learns.
#include "faxpost/senders.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dos/environment.h"
#include "dos/files.h"
#include "dos/path_split.h"
#include "dos/process.h"
#include "faxpost/packages.h"
#include "faxpost/run_record.h"

namespace {

// format_text: printf into a work text of the run. False (and an empty text)
// when the result does not fit: a cut path would name another program or
// another file, so a text that does not fit is never used.
bool format_text(char *buf, size_t size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

bool format_text(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buf[0] = '\0';
        return false;
    }
    return true;
}

// The senders' own types: each sender drives its own package, whatever
// type the run names.
enum { kBitFax = 2, kQuickLink = 3, kCpcFax = 4, kFaxTalk = 5, kMultiExpress = 6, kBgFax = 7 };

// launch_step: starts the program of step I of the run's package, "fax
// directory + name", with the run's argument text, already built. The
// result goes into the run state, where nothing reads it: these packages
// are driven blind.
void launch_step(RunState &run, const Package &pkg, bool args_ok, int i)
{
    const char *program = pkg.steps[i].program;
    const bool path_ok = format_text(run.program_path, sizeof run.program_path, "%s%s",
                                     run.fax_dir, program);
    run.launch_result = path_ok && args_ok
        ? static_cast<int16_t>(dos::launch(run.program_path, program, run.arguments))
        : static_cast<int16_t>(-1);
    record_launch(run.program_path, run.arguments, run.launch_result);
    if (run.launch_result < 0)
        ++g_programs_not_started;
}

// ascii_equal_nocase: whole strings equal, ASCII letters without regard to
// case, every other byte exactly.
bool ascii_equal_nocase(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb)
            return false;
        if (ca == '\0')
            return true;
    }
}

// extension_matches: the document extension runs from the FIRST '.' of the
// whole path, so a dot in a directory name ("C:\FAX.IN\LETTER.TXT") gives
// ".IN\LETTER.TXT", which no table entry equals. A path without a dot has no
// extension and matches nothing.
bool extension_matches(const char *doc, const char *const *table)
{
    const char *ext = std::strchr(doc, '.');
    if (ext == nullptr)
        return false;
    for (; *table; ++table)
        if (ascii_equal_nocase(ext, *table))
            return true;
    return false;
}

// step_arguments: the argument text of step I of the run's package, from
// its format for this document (the other format when the document's
// extension is not one the package takes as it is) and the values given.
bool step_arguments(RunState &run, const Package &p, int i, const char *doc, ...)
{
    const PackageStep &step = p.steps[i];
    const char *format = step.other_arguments != nullptr && !extension_matches(doc, p.direct)
        ? step.other_arguments
        : step.arguments;
    va_list ap;
    va_start(ap, doc);
    // The format is the table's; the values match it, type by type below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(run.arguments, sizeof run.arguments, format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof run.arguments) {
        run.arguments[0] = '\0';
        return false;
    }
    return true;
}

// base_name: the file-name part of the document path, at most 8 characters,
// into run.name (the other parts land beside it).
void base_name(RunState &run, const char *doc)
{
    dos::path_split(doc, run.drive, run.dir, run.name, run.ext);
}

// mark_converted: which file, if any, bears the converted file's name (FORMAT
// with the base name, in the current directory) before the converter runs.
void mark_converted(RunState &run, const Package &pkg, dos::FileMark &mark)
{
    const char *format = pkg.converted;
    mark = dos::FileMark{};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (format_text(run.program_path, sizeof run.program_path, format, run.name))
        dos::mark_file(run.program_path, mark);
#pragma GCC diagnostic pop
}

// remove_converted: deletes the converted file by its name alone, so in the
// current directory, where the converter left it, but only when this
// request's converter made or rewrote it: the name comes from the caller's
// document path, and a file of that name that was there before and left
// untouched is somebody else's. A file that is not there (the converter
// failed) is no concern of ours.
void remove_converted(RunState &run, const Package &pkg, const dos::FileMark &before)
{
    const char *format = pkg.converted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (format_text(run.program_path, sizeof run.program_path, format, run.name) &&
        dos::remove_if_changed(run.program_path, before))
        record_line("converted file %s deleted", record_quote(run.program_path).c_str());
#pragma GCC diagnostic pop
}

// The BGFAX entry. The environment keeps a reference to this text itself, not
// a copy, so it lives as long as the program. Room for "BGFAX=" and any fax
// program directory, so the setting is never cut.
char g_bgfax_setting[6 + kPathSize];
char g_bgfax_cleared[] = "BGFAX=";

} // namespace

char *bgfax_setting(const char *fax_dir)
{
    // The directory always ends in its backslash here, which is the byte
    // dropped; an empty one (never seen) leaves "BGFAX=" whole.
    format_text(g_bgfax_setting, sizeof g_bgfax_setting, "BGFAX=%s", fax_dir);
    const size_t len = std::strlen(g_bgfax_setting);
    if (len > std::strlen("BGFAX="))
        g_bgfax_setting[len - 1] = '\0';
    return g_bgfax_setting;
}

void send_bitfax(RunState &run)
{
    const Package &pkg = kPackages[kBitFax];
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    const bool ok = step_arguments(run, pkg, 0, doc, doc, number);
    launch_step(run, pkg, ok, 0);
}

void send_quicklink(RunState &run)
{
    const Package &pkg = kPackages[kQuickLink];
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    dos::FileMark before;
    base_name(run, doc);
    mark_converted(run, pkg, before);

    bool ok = step_arguments(run, pkg, 0, doc, doc);
    launch_step(run, pkg, ok, 0);

    base_name(run, doc);
    ok = step_arguments(run, pkg, 1, doc, run.name, number);
    launch_step(run, pkg, ok, 1);

    remove_converted(run, pkg, before);
}

void send_cpcfax(RunState &run)
{
    const Package &pkg = kPackages[kCpcFax];
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    dos::FileMark before;
    base_name(run, doc);
    mark_converted(run, pkg, before);

    bool ok = step_arguments(run, pkg, 0, doc, doc);
    launch_step(run, pkg, ok, 0);

    base_name(run, doc);
    ok = step_arguments(run, pkg, 1, doc, run.name, number);
    launch_step(run, pkg, ok, 1);

    remove_converted(run, pkg, before);
}

void send_faxtalk(RunState &run)
{
    const Package &pkg = kPackages[kFaxTalk];
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    dos::FileMark before;
    base_name(run, doc);
    mark_converted(run, pkg, before);

    bool ok = step_arguments(run, pkg, 0, doc, doc);
    launch_step(run, pkg, ok, 0);

    base_name(run, doc);
    ok = step_arguments(run, pkg, 1, doc, run.name, number);
    launch_step(run, pkg, ok, 1);

    remove_converted(run, pkg, before);
}

void send_multiexpress(RunState &run)
{
    const Package &pkg = kPackages[kMultiExpress];
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    const bool ok = step_arguments(run, pkg, 0, doc, number, doc);
    launch_step(run, pkg, ok, 0);
}

void send_bgfax(RunState &run)
{
    const Package &pkg = kPackages[kBgFax];
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    dos::put_env(bgfax_setting(run.fax_dir));

    base_name(run, doc);
    dos::FileMark before;
    mark_converted(run, pkg, before);
    bool ok = step_arguments(run, pkg, 0, doc, doc, run.name);
    launch_step(run, pkg, ok, 0);

    ok = step_arguments(run, pkg, 1, doc);
    launch_step(run, pkg, ok, 1);

    ok = step_arguments(run, pkg, 2, doc, run.name, number);
    launch_step(run, pkg, ok, 2);

    remove_converted(run, pkg, before);

    // The entry stays, with an empty value, until the next type-7 request
    // sets it again before its first launch.
    dos::put_env(g_bgfax_cleared);
}
