// The DOS split of a path into its four parts. Portable text rules only.
#include "dos/path_split.h"

#include <cstring>

namespace dos {

namespace {

// copy_part: the n bytes at SRC into DST of SIZE bytes, cut to fit, with NUL.
void copy_part(char *dst, size_t size, const char *src, size_t n)
{
    if (dst == nullptr)
        return;
    if (n > size - 1)
        n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

} // namespace

unsigned path_split(const char *path, char *drive, char *dir, char *name,
                    char *ext)
{
    unsigned found = 0;
    while (*path == ' ')
        ++path;
    const size_t len = std::strlen(path);

    // A drive letter is only ever the first two characters: "C:" - a colon
    // anywhere else is an ordinary byte of a name.
    size_t start = 0;
    if (len >= 2 && path[1] == ':') {
        found |= kSplitDrive;
        start = 2;
    }
    copy_part(drive, kDriveSize, path, start);

    // The last separator ends the directory part.
    size_t tail = start;
    for (size_t i = start; i < len; ++i)
        if (is_separator(path[i]))
            tail = i + 1;

    // "." and ".." at the end are directories (the current and the parent),
    // never a file with an empty name and an extension.
    const char *last = path + tail;
    if (std::strcmp(last, ".") == 0 || std::strcmp(last, "..") == 0)
        tail = len;

    if (tail > start)
        found |= kSplitDirectory;
    copy_part(dir, kDirSize, path + start, tail - start);

    const char *dot = std::strrchr(path + tail, '.');
    const size_t name_end = dot ? static_cast<size_t>(dot - path) : len;
    if (dot)
        found |= kSplitExtension;
    if (name_end > tail)
        found |= kSplitFileName;
    if (std::strpbrk(path + tail, "*?"))
        found |= kSplitWildcards;

    copy_part(name, kNameSize, path + tail, name_end - tail);
    copy_part(ext, kExtSize, path + name_end, len - name_end);
    return found;
}

} // namespace dos
