// DOS load-and-execute (function 4B00h) on POSIX: find the program in the
// directory its path names, start it with its argument string split into
// words, wait for it and hand back its result word. No shell is ever run and
// PATH is never searched, whatever the texts hold.
#include "dos/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos/console.h"
#include "dos/fault_seam.h"
#include "dos/inspect.h"
#include "dos/path_split.h"
#include "dos/posix/arg_words.h"
#include "dos/posix/broken_pipe.h"
#include "dos/posix/native_path.h"

extern char **environ;

namespace dos {

namespace {

enum {
    kMaxArgs     = 125,   // the command tail's room: length byte, blank, CR
    kMaxPath     = 255,   // longest DOS path we take
    kNativeSize  = 4096,
};

// find_program: the native absolute path of the program, tried as the path
// itself, then with .COM, then with .EXE (only the path itself when it
// carries an extension). Each name matches regardless of case; a directory
// of that name does not count. False when there is none.
bool find_program(const char *program_path, char *out, size_t out_size)
{
    if (std::strlen(program_path) > kMaxPath)
        return false;
    const unsigned parts = path_split(program_path, nullptr, nullptr, nullptr, nullptr);
    if (!(parts & kSplitFileName) || (parts & kSplitWildcards))
        return false;

    static const char *const kSuffixes[] = {"", ".COM", ".EXE"};
    const int tries = (parts & kSplitExtension) ? 1 : 3;
    char candidate[kMaxPath + 8];
    char native[kNativeSize];
    for (int i = 0; i < tries; ++i) {
        std::snprintf(candidate, sizeof candidate, "%s%s", program_path, kSuffixes[i]);
        struct stat st;
        if (!posix::resolve_existing(candidate, native, sizeof native, st) ||
            S_ISDIR(st.st_mode))
            continue;
        // A relative directory is taken from the current directory as it is
        // at this launch; a current directory that cannot be read fails it.
        if (native[0] == '/') {
            if (std::strlen(native) >= out_size)
                return false;
            std::strcpy(out, native);
            return true;
        }
        char cwd[kNativeSize];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            return false;
        const int n = std::snprintf(out, out_size, "%s%s%s", cwd,
                                    cwd[std::strlen(cwd) - 1] == '/' ? "" : "/", native);
        return n > 0 && static_cast<size_t>(n) < out_size;
    }
    return false;
}

// The child's side of the fork, up to exec: only async-signal-safe calls.
// An exec that fails sends its errno back through the pipe, which closes by
// itself when the exec succeeds; so "could not start" is never mistaken for
// a child that exits 127 or 255 on its own.
[[noreturn]] void run_child(const char *path, char *const argv[], int report_fd,
                            const sigset_t &mask)
{
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGINT, &dfl, nullptr);
    ::sigaction(SIGQUIT, &dfl, nullptr);
    // exec keeps an ignored signal ignored: the package gets SIGPIPE as our
    // own starter left it, not as this program set it for itself.
    if (!posix::pipe_signal_was_ignored())
        ::sigaction(SIGPIPE, &dfl, nullptr);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::execv(path, argv);
    const int err = errno;
    ssize_t ignored = ::write(report_fd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

} // namespace

int launch(const char *program_path, const char *arg0, const char *args)
{
    if (program_path == nullptr || arg0 == nullptr || args == nullptr)
        return -1;
    size_t cut;
    if (fault::consult(fault::kLaunch, cut) == fault::kFail)
        return -1;
    if (std::strlen(args) > kMaxArgs)
        return -1;

    char path[kNativeSize];
    if (!find_program(program_path, path, sizeof path))
        return -1;

    // argv[0], at most 63 words out of 125 characters, and the null.
    char words_buf[kMaxArgs + 1];
    char *argv[2 + kMaxArgs / 2 + 1];
    argv[0] = const_cast<char *>(arg0);
    const int count = posix::split_words(args, words_buf, argv + 1, kMaxArgs / 2 + 1);
    argv[1 + count] = nullptr;

    // Whatever the program has shown so far comes before the child's output.
    console_flush();

    int report[2];
    if (::pipe(report) != 0)
        return -1;
    ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(report[1], F_SETFD, FD_CLOEXEC);

    // Ctrl-C and Ctrl-\ at the console go to the child; FAXPOST itself sits
    // them out and carries on once the child is gone. SIGCHLD is held so no
    // handler of the program's can reap the child first, and put to its
    // default for the wait: ignored (as a starter may leave it, since exec
    // keeps ignored signals), it would let the system reap the child and
    // lose its exit code.
    struct sigaction ign, dfl, old_int, old_quit, old_chld;
    std::memset(&ign, 0, sizeof ign);
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    dfl = ign;
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &ign, &old_int);
    ::sigaction(SIGQUIT, &ign, &old_quit);
    ::sigaction(SIGCHLD, &dfl, &old_chld);
    sigset_t chld, old_mask;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &chld, &old_mask);

    int result = -1;
    const pid_t pid = ::fork();
    if (pid == 0)
        run_child(path, argv, report[1], old_mask);
    ::close(report[1]);
    if (pid > 0) {
        int err = 0;
        ssize_t got;
        do
            got = ::read(report[0], &err, sizeof err);
        while (got < 0 && errno == EINTR);
        const bool exec_failed = got > 0;

        int status = 0;
        pid_t done;
        do
            done = ::waitpid(pid, &status, 0);
        while (done < 0 && errno == EINTR);

        if (done == pid && !exec_failed) {
            if (WIFEXITED(status))
                result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result = 256 + WTERMSIG(status);   // broken off
        }
    }
    ::close(report[0]);

    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    ::sigaction(SIGCHLD, &old_chld, nullptr);
    return result;
}

// The set-up check asks which file a launch would start, by the very same
// lookup.
bool find_program_file(const char *program_path, char *out, size_t size)
{
    char found[kNativeSize];
    return program_path != nullptr && find_program(program_path, found, sizeof found) &&
           native_path(found, out, size);
}

} // namespace dos
