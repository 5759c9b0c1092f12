// The black-box harness: temporary host BBS sites and runs of the built
// faxpost in them.
#include "run_harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/exec_args.h"

const char kBanner[] = "\r\nVelmar FAX Callout Utility - sends queued BBS faxes\r\n";

RunResult run_program(const std::string &bin, const fs::path &cwd,
                      const std::vector<std::string> &args,
                      const std::vector<std::string> &env, long long fsize_limit,
                      bool reader_gone)
{
    const std::vector<char *> argv = exec_args(args), envp = exec_args(env);

    int fds[2];
    if (pipe(fds) != 0)
        return {-1, "pipe failed"};
    if (reader_gone) {
        // Nobody will ever read: every write to the pipe meets SIGPIPE.
        close(fds[0]);
        fds[0] = -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        if (fds[0] >= 0)
            close(fds[0]);
        close(fds[1]);
        signal(SIGPIPE, SIG_DFL);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        if (fsize_limit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {static_cast<rlim_t>(fsize_limit), static_cast<rlim_t>(fsize_limit)};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        execve(bin.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    RunResult r{-1, ""};
    char buf[4096];
    for (; fds[0] >= 0;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        r.out.append(buf, static_cast<size_t>(n));
    }
    if (fds[0] >= 0)
        if (fds[0] >= 0)
        close(fds[0]);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(ws))
        r.status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws))
        r.out += "<ended by signal " + std::to_string(WTERMSIG(ws)) + ">";
    return r;
}

void Site::SetUp()
{
    root_ = make_temp_dir("faxpost-run");
    ASSERT_FALSE(root_.empty());
    ctrl_ = root_ / "SBBS" / "CTRL";
    msgs_ = root_ / "SBBS" / "DATA" / "MSGS";
    node_ = root_ / "SBBS" / "NODE";
    infile_ = node_ / "INFILE";
    fax_ = node_ / "FAX";
    log_ = root_ / "standin.log";
    for (const auto &d : {ctrl_, msgs_, infile_, fax_})
        fs::create_directories(d);
}

void Site::TearDown()
{
    // Read-only files go with their folder: only the folders' permissions
    // matter for removal, and those are never changed.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

RunResult Site::run(const std::vector<std::string> &args,
                    const std::vector<std::string> &more_env, long long fsize_limit,
                    bool reader_gone)
{
    std::vector<std::string> env = {"TZ=UTC0", "SBBSCTRL=" + ctrl_.string(),
                                    "STANDIN_LOG=" + log_.string()};
    // Sanitizer settings travel on, so that a sanitized faxpost reports.
    for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    for (const auto &e : more_env) {
        std::string name = e.substr(0, e.find('='));
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string &x) { return x.compare(0, name.size() + 1, name + "=") == 0; }),
                  env.end());
        if (e.find('=') != std::string::npos)
            env.push_back(e);
    }
    std::vector<std::string> argv = {"faxpost"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(FAXPOST_BIN, node_, argv, env, fsize_limit, reader_gone);
}

void Site::install_standin(const std::string &name)
{
    fs::copy_file(STANDIN_BIN, fax_ / name, fs::copy_options::overwrite_existing);
}

std::vector<std::vector<std::string>> Site::launches()
{
    std::vector<std::vector<std::string>> out;
    std::istringstream in(read_bytes(log_));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string::size_type start = 0, tab;
        while ((tab = line.find('\t', start)) != std::string::npos) {
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        fields.push_back(line.substr(start));
        // argv[0], the arguments, then cwd=, exe= and the BGFAX field.
        if (fields.size() >= 4)
            out.emplace_back(fields.begin() + 1, fields.end() - 3);
    }
    return out;
}

namespace {

std::vector<std::string> sorted_names(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> Site::msgs_listing() { return sorted_names(msgs_); }

std::vector<std::string> Site::infile_listing() { return sorted_names(infile_); }
