// Fuzz target: FAXPOST's command line. The input is cut at NUL bytes: the
// first piece is the value of SBBSCTRL, the others are the arguments. The
// real scan runs over them, and a model written here checks the outcome:
// the fax program directory is the last directory argument with its
// backslash (or "\" alone), fits its 256 bytes, or the scan refuses it; each
// option value equals the decimal reading of the same text in wide
// arithmetic, wrapped to 16 bits; option arguments are upper-cased, others
// untouched; the data directory is SBBSCTRL and "\..\DATA\" whole, or empty
// and marked too long.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "faxpost/command_line.h"
#include "faxpost/run_state.h"
#include "fuzz_check.h"

namespace {

// The value after the first '=' of the text: blanks, a sign, digits, all in
// 64-bit unsigned arithmetic (exact modulo 2^16, since 2^16 divides 2^64).
int16_t wide_value(const std::string &arg)
{
    size_t i = arg.find('=');
    if (i == std::string::npos)
        return 0;
    ++i;
    while (i < arg.size() && (arg[i] == ' ' || (arg[i] >= '\t' && arg[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < arg.size() && (arg[i] == '+' || arg[i] == '-'))
        negative = arg[i++] == '-';
    uint64_t v = 0;
    while (i < arg.size() && arg[i] >= '0' && arg[i] <= '9')
        v = v * 10 + static_cast<uint64_t>(arg[i++] - '0');
    if (negative)
        v = 0 - v;
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool holds(const std::string &s, const char *key) { return s.find(key) != std::string::npos; }

RunState g_run;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quiet_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    if (pieces.size() > 64)
        pieces.resize(64);

    // The data directory.
    const std::string &ctrl = pieces[0];
    set_data_dir(ctrl.c_str());
    const std::string want_data = ctrl + "\\..\\DATA\\";
    if (want_data.size() < kPathSize) {
        FUZZ_CHECK(!g_data_dir_too_long && want_data == g_data_dir, "data directory");
    } else {
        FUZZ_CHECK(g_data_dir_too_long && g_data_dir[0] == '\0', "a long data directory kept");
    }

    // The arguments, each in storage of its own size, as the system hands them.
    std::vector<std::string> args(pieces.begin() + 1, pieces.end());
    std::vector<std::vector<char>> storage;
    std::vector<char *> argv;
    static char name[] = "faxpost";
    argv.push_back(name);
    for (const std::string &a : args) {
        storage.emplace_back(a.begin(), a.end());
        storage.back().push_back('\0');
    }
    for (auto &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    FUZZ_CHECK(is_usage_request(argc, argv.data()) == (!args.empty() && args[0] == "/?"),
               "usage request");
    for (const std::string &a : args)
        FUZZ_CHECK(option_value(a.c_str()) == wide_value(a), "option value %d, model %d",
                   option_value(a.c_str()), wide_value(a));

    run_state_init(g_run);
    const bool fits = scan_arguments(g_run, argc, argv.data());

    // The model of the scan.
    int16_t type = 0, attempts = 10;
    bool have_dir = false;
    std::string dir;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const std::string now(storage[i].data());
        if (a.find('/') == std::string::npos) {
            FUZZ_CHECK(now == a, "directory argument %zu changed", i);
            have_dir = true;
            dir = a;
            continue;
        }
        const std::string up = upper(a);
        FUZZ_CHECK(now == up, "option argument %zu not upper-cased", i);
        if (holds(up, "/TYPE=") || holds(up, "/T="))
            type = wide_value(up);
        if (holds(up, "/ATTEMPTS=") || holds(up, "/A="))
            attempts = wide_value(up);
    }
    FUZZ_CHECK(g_run.fax_type == type, "type %d, model %d", g_run.fax_type, type);
    FUZZ_CHECK(g_run.attempt_limit == attempts, "attempts %d, model %d", g_run.attempt_limit,
               attempts);

    if (have_dir && (dir.empty() || dir.back() != '\\'))
        dir += '\\';
    if (!have_dir)
        dir = "\\";
    const bool model_fits = dir.size() <= kPathSize - 1;
    FUZZ_CHECK(fits == model_fits, "scan says %d for a directory of %zu bytes", fits,
               dir.size());
    if (fits) {
        const size_t len = strnlen(g_run.fax_dir, kPathSize);
        FUZZ_CHECK(len < kPathSize, "fax program directory without its NUL");
        FUZZ_CHECK(len > 0 && g_run.fax_dir[len - 1] == '\\', "no trailing backslash");
        FUZZ_CHECK(dir == g_run.fax_dir, "fax program directory differs from the model");
    }
    return 0;
}
