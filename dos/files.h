// DOS file services: open, read, append, create, delete and directory search,
// with DOS paths, DOS attributes and DOS semantics on every platform.
// No platform type crosses this header; handles are small integers as under DOS.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dos {

// DOS attribute bits, as a directory search reports them.
enum : uint8_t {
    kAttrReadOnly  = 0x01,
    kAttrHidden    = 0x02,
    kAttrSystem    = 0x04,
    kAttrVolume    = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive   = 0x20,
};

// open_read: opens an existing file for reading, binary. Returns a handle
// (>= 0), or -1 for a missing file, a directory, or a file that cannot be read.
int open_read(const char *path);

// open_append: opens for writing with every write placed at the end; a missing
// file is created as an ordinary readable and writable file. Never truncates,
// never creates a directory. -1 on a read-only file, a directory, or a path
// whose directories do not exist.
int open_append(const char *path);

// create_truncate: creates the file, or truncates it when present. -1 on a
// read-only file (whoever runs the program) or a directory.
int create_truncate(const char *path);

// read: up to n bytes. Returns the count, 0 at the end of the file, -1 on error.
long read(int handle, void *buf, size_t n);

// write: hands the n bytes to the system in one call. Returns the count
// written (possibly short), or -1 on error.
long write(int handle, const void *buf, size_t n);

// close: 0 on success, -1 on error.
int close(int handle);

// remove_file: deletes a file by its DOS path. Refused (false) for a missing
// file, a directory, or a read-only file; a symbolic link is removed itself,
// never its target.
bool remove_file(const char *path);

// The identity of a file at one moment: which file it is and whether it has
// been written or changed since. Compared with same_mark only.
struct FileMark {
    bool exists;
    uint64_t volume;     // the device or volume that holds it
    uint64_t index;      // the file on that volume
    uint64_t size;
    int64_t written;     // last write, in the platform's finest unit
    int64_t changed;     // last change of the file or its attributes (0 where unknown)
};

// mark_file: the identity of the file a DOS path names now; exists is false
// when there is no such file (or only a link that counts as missing).
void mark_file(const char *path, FileMark &mark);

// same_mark: the same file, neither written nor changed in between.
bool same_mark(const FileMark &a, const FileMark &b);

// remove_if_changed: deletes the file a DOS path names, as remove_file does,
// but only when it is not the file BEFORE describes unchanged: a file made
// or rewritten since the mark goes, one left as it was stays (false).
bool remove_if_changed(const char *path, const FileMark &before);

// One directory search. The record is the caller's; find_close releases what
// the platform holds for it (find_first/find_next release it themselves once
// the search is over, so find_close is only needed when leaving early).
struct FindRecord {
    char name[256];   // the entry's name exactly as the directory holds it
    uint16_t date;    // DOS date word of the last write, local time
    uint16_t time;    // DOS time word of the last write, local time
    uint8_t attrib;   // DOS attributes of the entry
    void *search;     // the platform's open search, or null once over
};

// find_first: starts a search for a DOS path whose last part may hold '*' and
// '?' ("INFILE\\*.*", "FAXPEND.LST"). With attribute mask 0 only ordinary
// files are yielded (no hidden, system, directory or volume entries). Names
// match regardless of letter case; entries come in directory order.
// Returns false when nothing matches or the directory does not exist.
bool find_first(const char *pattern, unsigned attr_mask, FindRecord &rec);

// DateFilter: asked for each entry's DOS date word before anything else is
// read of it; false passes the entry over.
using DateFilter = bool (*)(uint16_t date, void *context);

// find_first_dated: the same search, yielding exactly the entries that
// find_first would yield and WANTED accepts. Entries turned away by their
// date cost no attribute read: a caller that acts on some dates only (the
// purge of stale files) spares the file system a question per other file.
bool find_first_dated(const char *pattern, unsigned attr_mask, DateFilter wanted,
                      void *context, FindRecord &rec);

// find_next: the next match of the search; false when there is none. Deleting
// the entry just yielded does not disturb the search.
bool find_next(FindRecord &rec);

// remove_found: deletes the entry the search has just yielded in REC, in the
// directory the search opened, and nothing else: no path is resolved again,
// so no name (however odd) and no folder renamed or swapped meanwhile can
// make it reach another directory. Right before, that same entry is checked
// again: still the file the search judged, an ordinary file, not read-only,
// its date and time words unchanged. Refused (false) otherwise, or when REC
// holds no entry just yielded. The search goes on undisturbed.
bool remove_found(FindRecord &rec);

// find_close: ends a search early.
void find_close(FindRecord &rec);

} // namespace dos
