// What every fuzz target shares: a property check that stops the run with a
// message (libFuzzer then keeps the input that broke it), a scratch folder
// for the readers that work on files, and quiet standard output.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#define FUZZ_CHECK(cond, ...)                                                 \
    do {                                                                      \
        if (!(cond)) {                                                        \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #cond,      \
                         __FILE__, __LINE__);                                 \
            std::fprintf(stderr, __VA_ARGS__);                                \
            std::fputc('\n', stderr);                                         \
            std::abort();                                                     \
        }                                                                     \
    } while (0)

namespace fuzz {

inline std::string &scratch_dir()
{
    static std::string dir;
    return dir;
}

inline int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

inline void remove_scratch()
{
    if (!scratch_dir().empty()) {
        if (::chdir("/") != 0) {
        }
        ::nftw(scratch_dir().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

inline int &home_fd()
{
    static int fd = -1;
    return fd;
}

// make_scratch: a fresh folder of our own, removed when the run ends, where
// each input is worked on (InScratch). The corpus folders, input files and
// the artifact prefix given on the command line are made absolute, so that
// a crash in there still leaves its input where the user asked. Standard
// output, where the programs' messages go, is sent to /dev/null so that
// libFuzzer's own report stays readable.
inline void make_scratch(int *argc, char ***argv)
{
    static std::string cwd;
    char buf[4096];
    if (::getcwd(buf, sizeof buf) == nullptr) {
        std::perror("getcwd");
        std::exit(1);
    }
    cwd = buf;
    static std::vector<std::string> texts;
    static std::vector<char *> args;
    bool have_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i > 0 && !a.empty() && a[0] != '-' && a[0] != '/')
            a = cwd + "/" + a;
        const std::string flag = "-artifact_prefix=";
        if (a.compare(0, flag.size(), flag) == 0) {
            have_prefix = true;
            if (a.size() > flag.size() && a[flag.size()] != '/')
                a = flag + cwd + "/" + a.substr(flag.size());
        }
        texts.push_back(a);
    }
    if (!have_prefix)
        texts.push_back("-artifact_prefix=" + cwd + "/");
    for (std::string &t : texts)
        args.push_back(&t[0]);
    args.push_back(nullptr);
    *argc = static_cast<int>(texts.size());
    *argv = args.data();

    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmar-fuzz-XXXXXX";
    home_fd() = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (::mkdtemp(&tmpl[0]) == nullptr || home_fd() < 0) {
        std::perror("scratch folder");
        std::exit(1);
    }
    scratch_dir() = tmpl;
    std::atexit(remove_scratch);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    }
}

// InScratch: the scratch folder is the current directory while one input
// is worked on; libFuzzer itself works from the user's.
struct InScratch {
    InScratch()
    {
        if (::chdir(scratch_dir().c_str()) != 0)
            std::abort();
    }
    ~InScratch()
    {
        if (::fchdir(home_fd()) != 0)
            std::abort();
    }
};

inline void quiet_stdout()
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    }
}

// write_file: the bytes as the whole content of NAME in the current folder.
inline void write_file(const char *name, const unsigned char *data, size_t size)
{
    FILE *f = std::fopen(name, "wb");
    FUZZ_CHECK(f != nullptr, "cannot create %s", name);
    if (size > 0)
        FUZZ_CHECK(std::fwrite(data, 1, size, f) == size, "short write of %s", name);
    std::fclose(f);
}

} // namespace fuzz
