// The scratch site of the sender and launch tests.
#include "package_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace senders_test {

// The path is fixed when the tests are built, from the STANDIN_PATH macro.
fs::path standin_program() { return fs::path(STANDIN_PATH); }

Site::Site()
{
    // mkdtemp replaces the six trailing X characters in place, so the template must be a writable
    // buffer that ends in XXXXXX.
    std::string tmpl = (fs::temp_directory_path() / "senders-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root_ = fs::canonical(tmpl);
}

Site::~Site()
{
    // Errors go to ec throughout: a throw from a destructor would end the program, and a step that
    // fails only leaves behind what it could not remove.
    std::error_code ec;
    // Give back write permission anywhere a test took it, then remove all.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

void Site::install(const fs::path &dir, const std::string &name, fs::perms perms)
{
    // This creates DIR and any missing parents, and throws on failure.
    fs::create_directories(dir);
    const fs::path target = dir / name;
    // overwrite_existing lets a test install the same name twice. replace then sets exactly PERMS,
    // which by default is owner rwx plus group r-x (0750).
    fs::copy_file(standin_program(), target, fs::copy_options::overwrite_existing);
    fs::permissions(target, perms, fs::perm_options::replace);
}

void Site::plan(const std::vector<std::string> &actions)
{
    std::string text;
    for (const auto &a : actions)
        text += a + "\n";
    write_bytes(plan_path(), text);
    std::error_code ec;
    fs::remove(plan_path().string() + ".next", ec);
}

std::vector<Start> Site::starts() const
{
    std::vector<Start> out;
    // A missing log reads as no lines, so the result is an empty vector.
    std::ifstream in(log_path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream ls(line);
        while (std::getline(ls, field, '\t'))
            fields.push_back(field);
        // The last three fields are always cwd, exe and BGFAX; the rest is argv.
        if (fields.size() < 4)
            throw std::runtime_error("short stand-in log line: " + line);
        Start s;
        s.bgfax = fields.back();
        fields.pop_back();
        // substr(4) drops the "exe=" prefix here and the "cwd=" prefix below, so "cwd=/tmp/x"
        // gives "/tmp/x".
        s.exe = fields.back().substr(4);
        fields.pop_back();
        s.cwd = fields.back().substr(4);
        fields.pop_back();
        s.argv = fields;
        out.push_back(s);
    }
    return out;
}

bool Site::interrupt_reaches_parent() const
{
    // Its own plan file, beside the site's, so the site's plan keeps its place.
    const fs::path plan = root_ / "standin.plan.control";
    write_bytes(plan, "sigint-parent exit 0\n");
    std::error_code ec;
    fs::remove(plan.string() + ".next", ec);
    const std::string program = standin_program().string();
    const pid_t parent = ::fork();
    if (parent < 0)
        return false;
    if (parent == 0) {
        ::signal(SIGINT, SIG_DFL);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("STANDIN_PLAN", plan.c_str(), 1);
            ::unsetenv("STANDIN_LOG");
            ::unsetenv("STANDIN_FDS");
            ::execl(program.c_str(), "zfax", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        // child > 0 skips the wait when the inner fork failed, and the process then exits 0.
        while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(0);   // reached only when the interrupt did not end this process
    }
    int status = 0;
    while (::waitpid(parent, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed exec (127 in the grandchild, after which the parent exits 0) or a failed fork both
    // give false here.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
}

std::string Site::dos_dir(const fs::path &dir)
{
    // For example, /tmp/x/pkg and /tmp/x/pkg/ both become \tmp\x\pkg\, and an empty path gives a
    // single backslash.
    std::string s = dir.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    if (s.empty() || s.back() != '\\')
        s += '\\';
    return s;
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
    const char *old = std::getenv(name);
    // had_ separates an unset name from one set to empty. old_ copies the text, since the getenv
    // pointer may not survive setenv.
    had_ = old != nullptr;
    if (had_)
        old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// old_ is taken before the change. If DIR cannot be entered, the constructor throws and no
// destructor runs.
ScopedCwd::ScopedCwd(const fs::path &dir) : old_(fs::current_path())
{
    fs::current_path(dir);
}

ScopedCwd::~ScopedCwd()
{
    std::error_code ec;
    // ec keeps the destructor from throwing if the old directory is gone.
    fs::current_path(old_, ec);
}

} // namespace senders_test
