// adapter-files: the file steps of the package adapters that a shell cannot
// do without a race: a document or converted file opened once and copied
// into the adapter's private folder, and a converted file put in place in
// the node folder. Started by adapter-lib.sh; its output is for it alone.
//
//   adapter-files document DOSPATH DIR   the caller's document, judged by
//                                        FAX_DOCUMENT_DIRS, copied into DIR
//   adapter-files file NAME DIR          a file of the current folder (a
//                                        converted file), copied into DIR
//   adapter-files place SOURCE NAME      SOURCE put in the current folder as
//                                        NAME, replacing what is there
//
// document and file print the copy's path and, on a second line, the path
// of what was copied as the lookup found it. Statuses: 0 done, 3 no such file
// or refused (the reason on the error output), 1 any other failure, 2 usage.
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "adapters/posix/document_open.h"
#include "adapters/posix/file_copy.h"

namespace {

int usage()
{
    std::fputs("usage: adapter-files document DOSPATH DIR | file NAME DIR | place SOURCE NAME\n",
               stderr);
    return 2;
}

// plain_name: one name of a folder, not "." or "..".
bool plain_name(const char *name)
{
    return *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           !std::strpbrk(name, "/\\");
}

// copy_name: the name a file was found by, with every byte outside
// letters, digits, '.', '_' and '-' made '_', so that what the converting
// and sending programs see of it is plain.
std::string copy_name(std::string name)
{
    for (char &c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    if (!plain_name(name.c_str()))
        name = "document";
    return name;
}

int take(const char *named, const char *dir, adapter::FileKind kind)
{
    int fd;
    char real[PATH_MAX];
    std::string found_as, walked;
    const adapter::OpenVerdict verdict =
        adapter::open_named_file(named, kind, fd, real, sizeof real, found_as, walked);
    if (verdict != adapter::kOpened) {
        std::fprintf(stderr, "%s\n", adapter::verdict_text(verdict));
        return 3;
    }
    const std::string name = copy_name(found_as);
    std::string error;
    const bool ok = adapter::copy_into_new(fd, dir, name.c_str(), adapter::kMaxDocumentBytes, error);
    ::close(fd);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The copy's path, then the path of what was copied as the lookup
    // found it (for the log).
    std::printf("%s/%s\n%s\n", dir, name.c_str(), walked.c_str());
    return 0;
}

int place(const char *source, const char *name)
{
    const int fd = ::open(source, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::perror("cannot read the converted file");
        return 1;
    }
    std::string error;
    const bool ok = adapter::place_in_folder(fd, name, error);
    ::close(fd);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return usage();
    const std::string what = argv[1];
    if (what == "document")
        return take(argv[2], argv[3], adapter::kCallersDocument);
    if (what == "file") {
        if (!plain_name(argv[2])) {
            std::fputs("not a name in the current folder\n", stderr);
            return 3;
        }
        return take(argv[2], argv[3], adapter::kOurOwnFile);
    }
    if (what == "place") {
        if (!plain_name(argv[3])) {
            std::fputs("not a name in the current folder\n", stderr);
            return 1;
        }
        return place(argv[2], argv[3]);
    }
    return usage();
}
