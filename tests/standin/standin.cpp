// fax-standin: a stand-in for the programs of the fax packages (zfax,
// convert, qld001, ccomsend, sendafax, bitfax, sendfax, makefax, bgfax...).
// Copied or linked into a fax program directory under a package's name, it
// records how it was started and then ends the way the test asks.
//
// Environment:
//   STANDIN_LOG=<file>   each run appends ONE line to <file>, in one write(),
//                        fields separated by TAB, ended by "\n":
//                          argv[0]  argv[1] ... argv[n-1]
//                          cwd=<working directory>
//                          exe=<real path of the running executable>
//                          BGFAX=<value>   or   BGFAX unset
//   STANDIN_PLAN=<file>  one action per line, taken in turn by successive
//                        runs; <file>.next holds the number of the next line
//                        (0 first). Past the last line the last line repeats.
//                        Actions:
//                          exit N                 exit with code N
//                          signal N               raise signal N (e.g. 9); if
//                                                 the run survives it (the
//                                                 signal was ignored), exit 99
//                          create NAME            create NAME in the working
//                                                 directory, then exit 0
//                          create NAME exit N     the same, then exit N
//                          sigint-parent exit N   send SIGINT to the parent
//                                                 process, then exit N
//                        A line that is none of these ends the run with 99.
//   STANDIN_EXIT=<n>     without a plan: the exit code (default 0).
//   STANDIN_FDS=<file>   each run appends ONE line to <file>: the numbers of
//                        the descriptors open when it started, ascending,
//                        separated by blanks (POSIX; "?" where the system
//                        has no such list).
// The log is written before the action, so a run that dies by a signal is
// logged too.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "standin_platform.h"

namespace {

const int kBadPlan = 99;

bool read_file(const char *path, std::string &out)
{
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return true;
}

void write_log(const char *log_path, int argc, char **argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        line += argv[i];
        line += '\t';
    }
    line += "cwd=";
    line += standin::working_dir();
    line += "\texe=";
    line += standin::own_path();
    const char *bgfax = std::getenv("BGFAX");
    if (bgfax) {
        line += "\tBGFAX=";
        line += bgfax;
    } else {
        line += "\tBGFAX unset";
    }
    line += '\n';

    // One write, so a line is never split by another writer.
    standin::append_line(log_path, line);
}

// next_action: the plan line for this run, advancing the counter file.
std::string next_action(const char *plan_path)
{
    std::string text;
    if (!read_file(plan_path, text))
        return std::string();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty())
        return std::string();

    const std::string counter_path = std::string(plan_path) + ".next";
    std::string counter;
    long index = 0;
    if (read_file(counter_path.c_str(), counter))
        index = std::strtol(counter.c_str(), nullptr, 10);
    if (index < 0)
        index = 0;
    FILE *f = std::fopen(counter_path.c_str(), "wb");
    if (f) {
        std::fprintf(f, "%ld\n", index + 1);
        std::fclose(f);
    }
    if (static_cast<size_t>(index) >= lines.size())
        index = static_cast<long>(lines.size()) - 1;
    return lines[static_cast<size_t>(index)];
}

// die_by_signal: raises the signal as it stands, with the disposition the
// program was started with: a signal that the starter left ignored does not
// end the run, which then exits 99, so a test sees that it was not default.
[[noreturn]] void die_by_signal(int sig)
{
    std::raise(sig);
    std::_Exit(kBadPlan);
}

int perform(const std::string &action)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < action.size()) {
        while (i < action.size() && (action[i] == ' ' || action[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < action.size() && action[j] != ' ' && action[j] != '\t')
            ++j;
        if (j > i)
            w.push_back(action.substr(i, j - i));
        i = j;
    }
    const size_t n = w.size();
    if (n == 2 && w[0] == "exit")
        return std::atoi(w[1].c_str());
    if (n == 2 && w[0] == "signal")
        die_by_signal(std::atoi(w[1].c_str()));
    if ((n == 2 || (n == 4 && w[2] == "exit")) && w[0] == "create") {
        FILE *f = std::fopen(w[1].c_str(), "wb");
        if (f == nullptr) {
            std::fprintf(stderr, "fax-standin: cannot create %s\n", w[1].c_str());
            return kBadPlan;
        }
        std::fputs("converted by fax-standin\n", f);
        std::fclose(f);
        return n == 4 ? std::atoi(w[3].c_str()) : 0;
    }
    if (n == 3 && w[0] == "sigint-parent" && w[1] == "exit") {
        standin::interrupt_parent();
        return std::atoi(w[2].c_str());
    }
    std::fprintf(stderr, "fax-standin: unknown plan line: %s\n", action.c_str());
    return kBadPlan;
}

} // namespace

int main(int argc, char **argv)
{
    // Taken first, before the stand-in opens anything of its own.
    if (const char *fds = std::getenv("STANDIN_FDS"))
        standin::append_line(fds, standin::open_descriptors() + "\n");

    if (const char *log = std::getenv("STANDIN_LOG"))
        write_log(log, argc, argv);

    if (const char *plan = std::getenv("STANDIN_PLAN")) {
        const std::string action = next_action(plan);
        if (action.empty()) {
            std::fprintf(stderr, "fax-standin: empty or missing plan %s\n", plan);
            return kBadPlan;
        }
        return perform(action);
    }
    const char *code = std::getenv("STANDIN_EXIT");
    return code ? std::atoi(code) : 0;
}
