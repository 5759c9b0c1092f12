// Looking at the system without changing anything: what a DOS path names
// here, what this user may do with it, which file a launch would start, the
// current directory and the process's number. FAXPOST's set-up check and its
// run record use these; nothing here creates, writes or deletes.
#pragma once
#include <cstddef>

namespace dos {

// What a DOS path names, looked up as the file services look it up (names
// matched regardless of case; a symbolic link counts only where the link
// rule lets it).
enum EntryKind {
    kEntryMissing,   // nothing of that name (or a link that does not count)
    kEntryFile,      // a regular file
    kEntryFolder,    // a directory
    kEntryOther,     // a device, FIFO or socket: never a file to DOS
};

struct EntryInfo {
    EntryKind kind;
    bool read_only;   // the DOS read-only attribute (files)
    bool writable;    // file: this user may append to it (and it is not
                      // read-only); folder: this user may make and delete
                      // files in it
    bool runnable;    // file: this user may start it as a program
};

// look_at: what the DOS path names and what this user may do with it.
EntryInfo look_at(const char *dos_path);

// native_path: the absolute path this system uses for the DOS path: the
// parts that exist as the file services find them, the rest as written.
// False when it does not fit in size bytes.
bool native_path(const char *dos_path, char *out, size_t size);

// find_program_file: the file that launch would start for this program path
// (the path, then .COM, then .EXE; no PATH search), as native_path gives it.
// False when there is no candidate.
bool find_program_file(const char *program_path, char *out, size_t size);

// current_directory: the current directory as this system names it. False
// when it cannot be read or does not fit.
bool current_directory(char *out, size_t size);

// process_id: the number the system knows this process by.
long process_id();

} // namespace dos
