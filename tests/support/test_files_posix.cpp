// File dates and DOS attributes for the tests: utime and setxattr.
#include "test_files_posix.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <glob.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include "test_files.h"

std::filesystem::path make_temp_dir(const std::string &name)
{
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so "wait" with neither gives "/tmp/wait-XXXXXX".
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    // mkdtemp rewrites the six X characters in place, so tmpl then holds the folder that was made.
    if (::mkdtemp(&tmpl[0]) == nullptr)
        return std::filesystem::path();
    return tmpl;
}

void set_mtime(const std::filesystem::path &p, std::time_t when)
{
    // utimbuf holds access then modification time; both get WHEN.
    struct utimbuf t = {when, when};
    ::utime(p.c_str(), &t);
}

bool set_dos_attrib(const std::filesystem::path &p, unsigned attrib)
{
    char text[16];
    // Lowercase hex with a 0x prefix, e.g. 33 gives "0x21"; strlen leaves the terminator out of
    // the stored value.
    std::snprintf(text, sizeof text, "0x%x", attrib);
    return ::setxattr(p.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0) == 0;
}

void write_old_file(const std::filesystem::path &p, const std::string &bytes)
{
    write_bytes(p, bytes);
    // 10 * 86400 seconds puts the date ten days back.
    set_mtime(p, std::time(nullptr) - 10 * 86400);
}

bool make_link(const std::filesystem::path &target, const std::filesystem::path &at,
               bool nobody)
{
    if (::symlink(target.c_str(), at.c_str()) != 0)
        return false;
    if (!nobody)
        return true;
    const struct passwd *pw = ::getpwnam("nobody");
    // A failed lookup or lchown removes the link again, so false leaves nothing at AT.
    if (pw == nullptr || ::lchown(at.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        ::unlink(at.c_str());
        return false;
    }
    return true;
}

std::string faketime_library()
{
    for (const char *pattern : {"/usr/lib/*/faketime/libfaketime.so.1",
                                "/usr/lib/faketime/libfaketime.so.1",
                                "/usr/local/lib/faketime/libfaketime.so.1"}) {
        glob_t found{};
        std::string first;
        // Patterns are tried in order; the first match of the first pattern that matches wins.
        if (::glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0)
            first = found.gl_pathv[0];
        ::globfree(&found);
        if (!first.empty())
            return first;
    }
    return "";
}
