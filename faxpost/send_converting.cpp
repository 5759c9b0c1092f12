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

// launch_package: starts the program "fax directory + NAME" with the run's
// argument text, already built. PATH_FORMAT is the program path format of the
// package ("%sconvert"...). The result goes into the run state, where nothing
// reads it: these packages are driven blind.
void launch_package(RunState &run, bool args_ok, const char *path_format,
                    const char *arg0)
{
    // The format is one of the fixed texts below, with the directory as its
    // only argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const bool path_ok = format_text(run.program_path, sizeof run.program_path,
                                     path_format, run.fax_dir);
#pragma GCC diagnostic pop
    run.launch_result = path_ok && args_ok
        ? static_cast<int16_t>(dos::launch(run.program_path, arg0, run.arguments))
        : static_cast<int16_t>(-1);
    record_launch(run.program_path, run.arguments, run.launch_result);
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

// base_name: the file-name part of the document path, at most 8 characters,
// into run.name (the other parts land beside it).
void base_name(RunState &run, const char *doc)
{
    dos::path_split(doc, run.drive, run.dir, run.name, run.ext);
}

// mark_converted: which file, if any, bears the converted file's name (FORMAT
// with the base name, in the current directory) before the converter runs.
void mark_converted(RunState &run, const char *format, dos::FileMark &mark)
{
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
void remove_converted(RunState &run, const char *format, const dos::FileMark &before)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (format_text(run.program_path, sizeof run.program_path, format, run.name) &&
        dos::remove_if_changed(run.program_path, before))
        record_line("converted file %s deleted", record_quote(run.program_path).c_str());
#pragma GCC diagnostic pop
}

const char *const kQuickLinkDirect[] = {
    ".BMP", ".CAP", ".CUT", ".DCX", ".IMG", ".MAC", ".PCL", ".TIF", ".TXT", nullptr,
};

const char *const kMultiExpressDirect[] = {
    ".PCX", ".EPC", ".TXT", ".TIF", ".FAX", nullptr,
};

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
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    const bool ok = format_text(run.arguments, sizeof run.arguments,
                                "-f%s -p%s", doc, number);
    launch_package(run, ok, "%sbitfax", "bitfax");
}

void send_quicklink(RunState &run)
{
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    dos::FileMark before;
    base_name(run, doc);
    mark_converted(run, "%s.qfx", before);

    // Files the converter reads as they are, and everything else, which it is
    // told (/x) to run through its own translation.
    bool ok = extension_matches(doc, kQuickLinkDirect)
        ? format_text(run.arguments, sizeof run.arguments, "%s /s /n", doc)
        : format_text(run.arguments, sizeof run.arguments, "%s /x /s /n", doc);
    launch_package(run, ok, "%sconvert", "convert");

    base_name(run, doc);
    ok = format_text(run.arguments, sizeof run.arguments, "3 /F:%s.qfx /FN:%s",
                     run.name, number);
    launch_package(run, ok, "%sqld001", "qld001");

    remove_converted(run, "%s.qfx", before);
}

void send_cpcfax(RunState &run)
{
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    dos::FileMark before;
    base_name(run, doc);
    mark_converted(run, "%s", before);

    bool ok = format_text(run.arguments, sizeof run.arguments, "/ft /p11 %s", doc);
    launch_package(run, ok, "%sconvert", "convert");

    base_name(run, doc);
    ok = format_text(run.arguments, sizeof run.arguments, "%s %s", run.name, number);
    launch_package(run, ok, "%sccomsend", "ccomsend");

    // This converter names its output by the base name with no extension.
    remove_converted(run, "%s", before);
}

void send_faxtalk(RunState &run)
{
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    dos::FileMark before;
    base_name(run, doc);
    mark_converted(run, "%s.001", before);

    bool ok = format_text(run.arguments, sizeof run.arguments, "%s /e /n", doc);
    launch_package(run, ok, "%sconvert", "convert");

    base_name(run, doc);
    ok = format_text(run.arguments, sizeof run.arguments, "%s.001 %s", run.name, number);
    launch_package(run, ok, "%ssendafax", "sendafax");

    remove_converted(run, "%s.001", before);
}

void send_multiexpress(RunState &run)
{
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    // The number comes before the document; -it asks the package to import
    // a file it cannot send as it is.
    const bool ok = extension_matches(doc, kMultiExpressDirect)
        ? format_text(run.arguments, sizeof run.arguments, "%s %s", number, doc)
        : format_text(run.arguments, sizeof run.arguments, "-it %s %s", number, doc);
    launch_package(run, ok, "%ssendfax", "sendfax");
}

void send_bgfax(RunState &run)
{
    const char *doc = run.doc_paths[run.request_index];
    const char *number = run.fax_numbers[run.request_index];

    dos::put_env(bgfax_setting(run.fax_dir));

    base_name(run, doc);
    dos::FileMark before;
    mark_converted(run, "%s.OUT", before);
    bool ok = format_text(run.arguments, sizeof run.arguments, "%s %s.OUT", doc, run.name);
    launch_package(run, ok, "%smakefax", "makefax");

    ok = format_text(run.arguments, sizeof run.arguments, "/INIT");
    launch_package(run, ok, "%sbgfax", "bgfax");

    ok = format_text(run.arguments, sizeof run.arguments, "/SEND:14400 %s.OUT %s",
                     run.name, number);
    launch_package(run, ok, "%sbgfax", "bgfax");

    remove_converted(run, "%s.OUT", before);

    // The entry stays, with an empty value, until the next type-7 request
    // sets it again before its first launch.
    dos::put_env(g_bgfax_cleared);
}
