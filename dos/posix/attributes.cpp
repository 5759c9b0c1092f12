// DOS attributes on POSIX. The extended attribute user.DOSATTRIB is where
// Samba, Wine and DOS emulators keep them; a file system without extended
// attributes leaves only the permission and dot rules.
#include "dos/posix/attributes.h"

#include "dos/attribute_word.h"
#include "dos/files.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace dos {
namespace posix {

namespace {

const char kDosAttribName[] = "user.DOSATTRIB";

// The attribute word from user.DOSATTRIB, or 0 when there is none that we can
// read. getxattr follows a symbolic link, so a link answers with its target's.
uint32_t stored_attribute_word(const char *path) {
    // Every known value fits here; Samba's binary forms carry time stamps
    // and a hash after the word, still well under this size.
    unsigned char buf[256];
    ssize_t n = ::getxattr(path, kDosAttribName, buf, sizeof buf);
    uint32_t word = 0;
    if (n >= 0) {
        dos::decode_attribute_word(buf, static_cast<size_t>(n), word);
        return word;
    }
    if (errno != ERANGE) return 0;   // none, or no extended attributes here
    ssize_t size = ::getxattr(path, kDosAttribName, nullptr, 0);
    if (size <= 0) return 0;
    unsigned char *big = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(size)));
    if (!big) return 0;
    n = ::getxattr(path, kDosAttribName, big, static_cast<size_t>(size));
    if (n >= 0) dos::decode_attribute_word(big, static_cast<size_t>(n), word);
    std::free(big);
    return word;
}

} // namespace

uint8_t dos_attributes(const char *path, const char *name, const struct stat &st) {
    uint32_t word = stored_attribute_word(path);
    uint8_t attrib = static_cast<uint8_t>(word & (kAttrReadOnly | kAttrHidden | kAttrSystem |
                                                  kAttrArchive));
    if (!(st.st_mode & S_IWUSR)) attrib |= kAttrReadOnly;
    if (name[0] == '.') attrib |= kAttrHidden;
    if (S_ISDIR(st.st_mode)) attrib |= kAttrDirectory;
    return attrib;
}

bool is_read_only(const char *path, const struct stat &st) {
    if (!(st.st_mode & S_IWUSR)) return true;
    return (stored_attribute_word(path) & kAttrReadOnly) != 0;
}

} // namespace posix
} // namespace dos
