// The fault tests' harness: sites, runs with limits and a watchdog.
#include "fault_site.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/exec_args.h"

// Every notice starts with these bytes; whole_notices builds its three headers from them.
const char kPrefix[] = "\x01r\x01hVelmar FAX:\x01y ";
const char kBanner[] = "\r\nVelmar FAX Callout Utility - sends queued BBS faxes\r\n";

namespace {

// "Mar 05, 1995 @ 07:04:09"
bool is_stamp(const std::string &s)
{
    // The month names are packed three letters each, so month m starts at 3*m; "Mar" is m = 2, at
    // offset 6.
    static const char *const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (s.size() != 23)
        return false;
    bool month = false;
    for (int m = 0; m < 12; ++m)
        month = month || s.compare(0, 3, kMonths + 3 * m, 3) == 0;
    // Positions line up one for one with s. The letters d, y, h, m and s need a digit, and any
    // other character must match literally; position 3 must be a space and position 4 a digit.
    const char *shape = "Mmm dd, yyyy @ hh:mm:ss";
    for (size_t i = 3; i < 23; ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        if (std::strchr("dyhms", shape[i]) ? !digit : s[i] != shape[i])
            return false;
    }
    return month;
}

} // namespace

// Walks bytes from the start, taking either a foreign line (starts with foreign, runs to '\n') or
// one whole notice: an attempted or sent header plus a 23-byte stamp plus CR LF, or the failed
// line. At the first byte that begins neither, it returns false with bad_at there. Empty bytes
// gives true with both counts at zero.
bool whole_notices(const std::string &bytes, const std::string &foreign, size_t &notices,
                   size_t &foreign_lines, size_t &bad_at)
{
    const std::string prefix = kPrefix;
    const std::string attempted = prefix + "Your FAX was attempted on ";
    const std::string sent = prefix + "Your FAX was SENT on ";
    const std::string failed = prefix + "Your FAX attempt FAILED!  Please try again.\r\n";
    notices = foreign_lines = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        // Set before each item, so a failure points at where the unmatched item begins.
        bad_at = at;
        // An empty foreign turns foreign-line matching off.
        if (!foreign.empty() && bytes.compare(at, foreign.size(), foreign) == 0) {
            const size_t end = bytes.find('\n', at);
            // A foreign line holds no byte of a notice: no attribute code.
            if (end == std::string::npos || bytes.find('\x01', at) < end)
                return false;
            at = end + 1;
            ++foreign_lines;
            continue;
        }
        size_t len = 0;
        for (const std::string *head : {&attempted, &sent}) {
            // 25 is the 23-byte stamp plus CR LF. The size check comes first so that substr always
            // has all 23 bytes to examine.
            if (bytes.compare(at, head->size(), *head) == 0 &&
                bytes.size() >= at + head->size() + 25 &&
                is_stamp(bytes.substr(at + head->size(), 23)) &&
                bytes.compare(at + head->size() + 23, 2, "\r\n") == 0)
                len = head->size() + 25;
        }
        if (bytes.compare(at, failed.size(), failed) == 0)
            len = failed.size();
        if (len == 0)
            return false;
        at += len;
        ++notices;
    }
    bad_at = bytes.size();
    return true;
}

void FaultSite::SetUp()
{
    // node_ becomes the working directory of every spawned run.
    root_ = make_temp_dir("faxpost-faults");
    ASSERT_FALSE(root_.empty());
    ctrl_ = root_ / "SBBS" / "CTRL";
    msgs_ = root_ / "SBBS" / "DATA" / "MSGS";
    node_ = root_ / "SBBS" / "NODE";
    infile_ = node_ / "INFILE";
    fax_ = node_ / "FAX";
    marks_ = root_ / "marks";
    for (const auto &d : {ctrl_, msgs_, infile_, fax_, marks_})
        fs::create_directories(d);
}

// Directories get full owner permission first, so a test that took permissions away cannot stop
// remove_all. Symlinks are skipped so nothing outside root_ is changed, and errors are ignored
// through ec.
void FaultSite::TearDown()
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

// Builds the whole environment from scratch, with ASAN_OPTIONS always last. For example, an
// inherited "detect_leaks=0" plus more {"ASAN_OPTIONS+=abort_on_error=1"} gives
// "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0:abort_on_error=1".
std::vector<std::string> FaultSite::env(const std::vector<std::string> &more)
{
    std::vector<std::string> e = {"TZ=UTC0", "SBBSCTRL=" + ctrl_.string(),
                                  "FAULT_MARKS=" + marks_.string(), "PATH=/usr/bin:/bin"};
    for (const char *keep : {"UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *v = std::getenv(keep))
            e.push_back(std::string(keep) + "=" + v);
    // A library preloaded by a test comes before the sanitizer's runtime.
    // "ASAN_OPTIONS+=x" in MORE adds x to the sanitizer's settings.
    const char *asan = std::getenv("ASAN_OPTIONS");
    std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                          "verify_asan_link_order=0";
    for (const std::string &m : more) {
        // 14 is the length of "ASAN_OPTIONS+=".
        if (m.rfind("ASAN_OPTIONS+=", 0) == 0)
            options += ":" + m.substr(14);
        else
            e.push_back(m);
    }
    e.push_back("ASAN_OPTIONS=" + options);
    return e;
}

namespace {

// Forks and execs FAXPOST_BIN, with argv[0] "faxpost", the pipe's write end as stdout and
// /dev/null as stdin. Returns the pid and sets out_fd to the read end, or returns -1.
pid_t spawn(const fs::path &cwd, const std::vector<std::string> &args,
            const std::vector<std::string> &env, const Limits &limits, int &out_fd)
{
    std::vector<std::string> a = {"faxpost"};
    a.insert(a.end(), args.begin(), args.end());
    // The arrays are built before fork, so the child only uses storage that is already prepared.
    const std::vector<char *> argv = exec_args(a), envp = exec_args(env);

    int fds[2];
    // O_CLOEXEC closes both pipe ends at exec. Only the dup2 copy on fd 1, which lacks the flag,
    // reaches faxpost.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        // Only 0, 1 and 2 go on to faxpost.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        // Exit codes 126 (chdir failed) and 127 (execve failed) show up in Outcome::status.
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        // A negative limit leaves that resource alone. SIGXFSZ is ignored and stays ignored across
        // exec, so a write past the limit fails with EFBIG instead of killing the process.
        if (limits.fsize >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {static_cast<rlim_t>(limits.fsize),
                                static_cast<rlim_t>(limits.fsize)};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (limits.nofile >= 0) {
            struct rlimit rl = {static_cast<rlim_t>(limits.nofile),
                                static_cast<rlim_t>(limits.nofile)};
            ::setrlimit(RLIMIT_NOFILE, &rl);
        }
        ::execve(FAXPOST_BIN, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    out_fd = fds[0];
    return pid;
}

} // namespace

// Returns right away so the test can act while faxpost runs. The pid and out_fd must then go to
// finish.
pid_t FaultSite::start(const std::vector<std::string> &args,
                       const std::vector<std::string> &more_env, int &out_fd)
{
    return spawn(node_, args, env(more_env), Limits{}, out_fd);
}

// Reads output until end of file, polling once a second.
Outcome FaultSite::finish(pid_t pid, int out_fd)
{
    Outcome r;
    // The watchdog: a run that shows nothing and does not end in a minute
    // is hung (a FIFO read that never returns, say).
    struct timespec t0;
    ::clock_gettime(CLOCK_MONOTONIC, &t0);
    char buf[4096];
    for (;;) {
        struct pollfd p = {out_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, 1000);
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Elapsed time counts from when finish began, not from the last output, and it is only
        // checked after a poll that saw nothing.
        if (ready == 0 && now.tv_sec - t0.tv_sec > 60) {
            r.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // A poll error such as EINTR just loops again.
        if (ready <= 0)
            continue;
        ssize_t n = ::read(out_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        r.out.append(buf, static_cast<size_t>(n));
    }
    ::close(out_fd);
    int ws = 0;
    // A run killed by the watchdog reaps with signal SIGKILL as well as hung.
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    // Only one of status or signal is set; the other keeps its Outcome default.
    if (WIFEXITED(ws))
        r.status = WEXITSTATUS(ws);
    if (WIFSIGNALED(ws))
        r.signal = WTERMSIG(ws);
    return r;
}

Outcome FaultSite::run(const std::vector<std::string> &args, const std::vector<std::string> &more_env,
                   const Limits &limits)
{
    int fd = -1;
    const pid_t pid = spawn(node_, args, env(more_env), limits, fd);
    // If spawn fails, the default Outcome is returned.
    if (pid < 0)
        return Outcome{};
    return finish(pid, fd);
}

void FaultSite::package(const std::string &name)
{
    // Overwriting lets a test install the same name more than once.
    fs::copy_file(FAULT_PACKAGE_BIN, fax_ / name, fs::copy_options::overwrite_existing);
}

// Each start of fault-package creates one start.<n> file in marks_, so this counts the starts.
int FaultSite::starts()
{
    int n = 0;
    for (const auto &e : fs::directory_iterator(marks_))
        if (e.path().filename().string().rfind("start.", 0) == 0)
            ++n;
    return n;
}

// For count 2: "42\r\nDOC1.TXT\r\n5551\r\nDOC2.TXT\r\n5552\r\n". A count of zero or less gives
// only "42\r\n".
std::string FaultSite::list(int count)
{
    std::string text = "42\r\n";
    for (int i = 1; i <= count; ++i)
        text += "DOC" + std::to_string(i) + ".TXT\r\n555" + std::to_string(i) + "\r\n";
    return text;
}
