/*
 * Holds five ways a message file can be kept from opening. Each is a make function, which sets the
 * cause up at the file's path or removes the MSGS folder, and an unchanged function, which checks
 * the same path afterwards.
 */
#include "support/message_file_causes.h"

#include <sys/stat.h>

#include "support/test_files.h"

namespace fs = std::filesystem;

const std::vector<MessageFileCause> &message_file_causes()
{
    // The static table is built once, on the first call, and the returned reference stays valid
    // for the rest of the program.
    static const std::vector<MessageFileCause> causes = {
        {"no MSGS folder", [](const fs::path &m, const fs::path &) { fs::remove_all(m); },
         [](const fs::path &m, const fs::path &) { return !fs::exists(m); }},
        {"read-only file",
         [](const fs::path &, const fs::path &f) {
             write_bytes(f, "kept");
             // replace is the default, which leaves 0444: nobody may write, so reading back "kept"
             // shows the file was not rewritten.
             fs::permissions(f, fs::perms::owner_read | fs::perms::group_read |
                                    fs::perms::others_read);
         },
         [](const fs::path &, const fs::path &f) { return read_bytes(f) == "kept"; }},
        {"folder",
         [](const fs::path &, const fs::path &f) {
             // create_directory needs MSGS to exist already. INSIDE gives the check something to
             // read back.
             fs::create_directory(f);
             write_bytes(f / "INSIDE", "kept");
         },
         [](const fs::path &, const fs::path &f) { return read_bytes(f / "INSIDE") == "kept"; }},
        {"FIFO", [](const fs::path &, const fs::path &f) { ::mkfifo(f.c_str(), 0644); },
         [](const fs::path &, const fs::path &f) { return fs::is_fifo(f); }},
        {"link loop",
         [](const fs::path &, const fs::path &f) { fs::create_symlink("0042.MSG", f); },
         [](const fs::path &, const fs::path &f) { return fs::is_symlink(f); }},
    };
    return causes;
}
