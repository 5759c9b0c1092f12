// Splitting a DOS path into drive, directory, file name and extension, the
// way DOS programs take a path apart. Pure text rules: nothing here asks the
// file system, so the same split holds on every platform.
#pragma once

namespace dos {

// The platform's limits for the parts of a DOS path, each with its NUL.
enum {
    kDriveSize = 3,   // "C:"
    kDirSize   = 66,  // "\\DOCS\\" (65 characters)
    kNameSize  = 9,   // 8 characters
    kExtSize   = 5,   // ".TXT"
};

// What path_split found, as bits of its result.
enum : unsigned {
    kSplitWildcards = 0x01,  // '*' or '?' in the last component
    kSplitExtension = 0x02,  // the last component has a '.'
    kSplitFileName  = 0x04,  // the last component has a name before its '.'
    kSplitDirectory = 0x08,  // there is a directory part
    kSplitDrive     = 0x10,  // a drive "X:" leads the path
};

// path_split: splits PATH after skipping its leading blanks. A ':' in the
// second position ends the drive; '\' and '/' end a directory; the last
// component is the file name, whose extension runs from its last '.'.
// The components "." and ".." name directories, not files. Each part is
// cut to its buffer size (drive 3, dir 66, name 9, ext 5 bytes with the
// NUL); any of the four pointers may be null. Returns the kSplit* bits,
// which describe the whole parts, before any cut.
unsigned path_split(const char *path, char *drive, char *dir, char *name,
                    char *ext);

} // namespace dos
