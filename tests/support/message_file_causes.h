// The ways a message file can fail to open for a notice, each with what must
// still be there afterwards: one table for the notice writer's own test and
// for a whole run. POSIX only (a FIFO, a link loop, permissions).
#pragma once
#include <filesystem>
#include <vector>

struct MessageFileCause {
    const char *cause;
    // make: sets the cause up in the message folder MSGS (which exists, and
    // is empty) for the message file FILE.
    void (*make)(const std::filesystem::path &msgs, const std::filesystem::path &file);
    // unchanged: what was there is as it was (no folder made, nothing
    // written, the entry under the file's name untouched).
    bool (*unchanged)(const std::filesystem::path &msgs, const std::filesystem::path &file);
};

// no MSGS folder, a read-only file (not written by root either), a folder,
// a FIFO (which must not hold the writer waiting for a reader) and a link
// loop under the file's name.
const std::vector<MessageFileCause> &message_file_causes();
