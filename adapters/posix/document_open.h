// Opening the file a caller's DOS path names, once, and judging what was
// opened: the walk follows a link only when root or the running user owns
// it, the last part is opened without following anything, and the folder
// test looks at the real path of the open file, never at the text again.
#pragma once
#include <cstddef>
#include <string>

namespace adapter {

enum OpenVerdict {
    kOpened,          // fd holds the file; real_path says where it lies
    kMissing,         // no such regular file (or only through another's link)
    kNoFoldersSet,    // FAX_DOCUMENT_DIRS is unset or empty
    kOutsideFolders,  // it lies outside every folder FAX_DOCUMENT_DIRS names
    kTooLarge,        // larger than a fax document can be
    kSeveralNames,    // it has more than one hard link
    kNotOurs,         // a file we made, now owned by another user
    kCannotJudge,     // its real path could not be learned (no /proc)
};

// The largest document taken: a fax of many scanned pages stays far below,
// and a huge (or sparse) file must not fill the private folder.
const long long kMaxDocumentBytes = 64LL * 1024 * 1024;

// How a file is judged once it is open.
enum FileKind {
    kCallersDocument,  // in FAX_DOCUMENT_DIRS (absolute folders separated by
                       // ':', each with what lies below it), or that is ANY
    kOurOwnFile,       // made by the adapters: owned by root or this user
};

// open_named_file: DOS_PATH (drive dropped, '\' and '/' separate folders,
// each part exact first, else regardless of ASCII letter case) opened for
// reading and judged as KIND says. Either way it must be a regular file of
// one name only: another user may make a hard link of a file they cannot
// read (where the system lets them), and its real path would be theirs to
// choose. On kOpened, fd is the
// open regular file, real_path its real path (learned from the descriptor
// when FAX_DOCUMENT_DIRS names folders, else empty), entry_name the name it was found
// by (a trusted link's own name, not its target's) and walked_path the path
// the lookup took ("./docs/A.TXT" for a relative DOS path, as the log shows
// it); the caller closes fd.
OpenVerdict open_named_file(const char *dos_path, FileKind kind, int &fd, char *real_path,
                            size_t real_path_size, std::string &entry_name,
                            std::string &walked_path);

// inside_folder: PATH is FOLDER itself or lies below it ("/x/fax" holds
// "/x/fax/a" but not "/x/fax-private/a"). Both are real paths.
bool inside_folder(const char *path, const char *folder);

// verdict_text: the reason a document was not taken, for the log.
const char *verdict_text(OpenVerdict verdict);

} // namespace adapter
