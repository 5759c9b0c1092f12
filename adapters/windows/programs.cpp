// The package programs on Windows, one executable each, all from this
// source: ADAPTER_PROGRAM names the program being built (and
// ADAPTER_PACKAGE the package, for the three converters named "convert").
// Each takes the command line FAXPOST gives that package program and hands
// the fax to the HylaFAX server named by FAXSERVER.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "adapters/windows/adapter_log.h"
#include "adapters/windows/caller_document.h"
#include "adapters/windows/fax_rules.h"
#include "adapters/windows/new_file.h"
#include "adapters/windows/send_job.h"

#ifndef ADAPTER_PROGRAM
#error "ADAPTER_PROGRAM names the program being built"
#endif
#ifndef ADAPTER_PACKAGE
#define ADAPTER_PACKAGE ""
#endif

namespace {

using namespace adapter;

const char kProgram[] = ADAPTER_PROGRAM;
const char kPackage[] = ADAPTER_PACKAGE;

bool is(const char *word, const char *expected) { return _stricmp(word, expected) == 0; }

bool starts(const char *word, const char *prefix)
{
    return _strnicmp(word, prefix, std::strlen(prefix)) == 0;
}

int bad_command_line(int argc, char **argv)
{
    std::string line = kProgram;
    for (int i = 1; i < argc; ++i)
        line += std::string(" ") + quoted(argv[i]);
    log_line(kProgram, "refused: not a command line of this program: " + line);
    return kBadCommandLine;
}

// convert_to: the converted file OUTPUT (a plain name in the current
// folder) from DOCUMENT. The fax server turns PostScript, PDF and TIFF into
// fax images itself and the sender makes text PostScript, so converting is
// copying here: the bytes read from the one handle the document was
// judged on, put in place as a new file (new_file.h).
int convert_to(const char *document, const std::string &output)
{
    if (output.empty() || output.find_first_of("\\/:*?\"<>|") != std::string::npos ||
        path_refusal(output.c_str()) != nullptr)
        return bad_command_line(0, nullptr);
    std::string bytes, why;
    if (!read_document(kProgram, document, bytes, true)) {
        log_line(kProgram, "no document " + quoted(document));
        return kNoDocument;
    }
    if (!put_new_file(output, bytes, why)) {
        log_line(kProgram, "cannot write " + quoted(output) + ": " + why);
        return kNoDocument;
    }
    log_line(kProgram, "converted " + quoted(document) + " to " + quoted(output));
    return kSent;
}

// quote_in_command_line: whether the command line as FAXPOST gave it holds
// a '"' after the program's name. The C run-time has dropped it from argv
// already ("-it" for "\"-it"), so only the raw line shows it; no fax number
// or DOS path needs one.
bool quote_in_command_line()
{
    const char *line = GetCommandLineA();
    if (*line == '"') {
        const char *end = std::strchr(line + 1, '"');
        line = end != nullptr ? end + 1 : line + std::strlen(line);
    } else {
        while (*line != '\0' && *line != ' ' && *line != '\t')
            ++line;
    }
    return std::strchr(line, '"') != nullptr;
}

int run(int argc, char **argv)
{
    const std::string program = kProgram, package = kPackage;
    if (quote_in_command_line()) {
        log_line(kProgram, std::string("refused: the command line holds '\"': ") + quoted(GetCommandLineA()));
        return kBadCommandLine;
    }
    if (program == "zfax") {
        // zfax 1 DOCUMENT NUMBER (v2), zfax sf DOCUMENT NUMBER (v3): its
        // status is the caller's notice, so it waits for the outcome.
        if (argc != 4 || !(is(argv[1], "1") || is(argv[1], "sf")))
            return bad_command_line(argc, argv);
        return send_fax(kProgram, argv[3], argv[2], true, true);
    }
    if (program == "bitfax") {
        // bitfax -fDOCUMENT -pNUMBER
        if (argc != 3 || !starts(argv[1], "-f") || !starts(argv[2], "-p"))
            return bad_command_line(argc, argv);
        return send_fax(kProgram, argv[2] + 2, argv[1] + 2, false, true);
    }
    if (program == "convert" && package == "quicklink") {
        // convert DOCUMENT [/x] /s /n  ->  BASE.qfx
        const bool plain = argc == 4 && is(argv[2], "/s") && is(argv[3], "/n");
        const bool translated = argc == 5 && is(argv[2], "/x") && is(argv[3], "/s") && is(argv[4], "/n");
        if (!plain && !translated)
            return bad_command_line(argc, argv);
        return convert_to(argv[1], dos_base(argv[1]) + ".qfx");
    }
    if (program == "qld001") {
        // qld001 3 /F:BASE.qfx /FN:NUMBER
        if (argc != 4 || !is(argv[1], "3") || !starts(argv[2], "/F:") || !starts(argv[3], "/FN:"))
            return bad_command_line(argc, argv);
        return send_fax(kProgram, argv[3] + 4, argv[2] + 3, false, false);
    }
    if (program == "convert" && package == "cpcfax") {
        // convert /ft /p11 DOCUMENT  ->  BASE (no extension)
        if (argc != 4 || !is(argv[1], "/ft") || !is(argv[2], "/p11"))
            return bad_command_line(argc, argv);
        return convert_to(argv[3], dos_base(argv[3]));
    }
    if (program == "ccomsend") {
        // ccomsend BASE NUMBER
        if (argc != 3)
            return bad_command_line(argc, argv);
        return send_fax(kProgram, argv[2], argv[1], false, false);
    }
    if (program == "convert" && package == "faxtalk") {
        // convert DOCUMENT /e /n  ->  BASE.001
        if (argc != 4 || !is(argv[2], "/e") || !is(argv[3], "/n"))
            return bad_command_line(argc, argv);
        return convert_to(argv[1], dos_base(argv[1]) + ".001");
    }
    if (program == "sendafax") {
        // sendafax BASE.001 NUMBER
        if (argc != 3)
            return bad_command_line(argc, argv);
        return send_fax(kProgram, argv[2], argv[1], false, false);
    }
    if (program == "sendfax") {
        // sendfax [-it] NUMBER DOCUMENT
        if (argc == 4 && is(argv[1], "-it"))
            return send_fax(kProgram, argv[2], argv[3], false, true);
        if (argc != 3)
            return bad_command_line(argc, argv);
        return send_fax(kProgram, argv[1], argv[2], false, true);
    }
    if (program == "makefax") {
        // makefax DOCUMENT BASE.OUT
        if (argc != 3)
            return bad_command_line(argc, argv);
        return convert_to(argv[1], argv[2]);
    }
    if (program == "bgfax") {
        // bgfax /INIT (the modem's set-up: the server owns the modems), then
        // bgfax /SEND:14400 BASE.OUT NUMBER
        if (argc == 2 && is(argv[1], "/INIT"))
            return kSent;
        if (argc != 4 || !starts(argv[1], "/SEND:"))
            return bad_command_line(argc, argv);
        return send_fax(kProgram, argv[3], argv[2], false, false);
    }
    return bad_command_line(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv);
}
