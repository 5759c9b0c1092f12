// The rules of the Windows adapters that need no system call: what a fax
// number may hold, the converted file's base name, the document's kind and
// plain text as PostScript. The server's own words are hylafax/client.h's.
#pragma once
#include <cstddef>
#include <string>

namespace adapter {

// Statuses, the same as the Linux adapters': only zfax's are listened to,
// where 0 is SENT and 1 to 33 FAILED; no adapter ever ends with 34 or more,
// which would make FAXPOST start it again and so perhaps send twice.
enum Status {
    kSent = 0,            // sent (zfax) or queued (the others)
    kBadNumber = 2,       // the fax number is no dial string
    kNoDocument = 3,      // no such document, or one that cannot be read
    kBadCommandLine = 4,  // not the command line of this program
    kNotConfigured = 5,   // FAXSERVER not set
    kNotQueued = 10,      // server down, refused the job or the document
    kFailed = 11,         // the job failed on the server or was removed there
    kTimedOut = 12,       // not sent within FAX_WAIT_SECONDS: removed
    kInterrupted = 13,    // Ctrl-C or Ctrl-Break while waiting: removed
    kUnknown = 14,        // its fate could not be learned: it may still go out
};

// dial_string_ok: digits and the dialling marks + * # , . ( ) - only, and
// at least one character. The number comes from a caller of the BBS; any
// other byte could reach the modem or the fax server as a command.
bool dial_string_ok(const char *number);

// dos_base: the document's file name without drive, folders and
// extension, cut to 8 characters, letter case kept: "C:\OUT\ORDER.TXT"
// gives "ORDER", split as FAXPOST splits it to name the converted file.
std::string dos_base(const char *document);

// path_refusal: why a document path given on the command line is refused
// before anything is opened, or null when it may be opened. Refused: an
// empty path; '"' or a control byte anywhere (a Windows program's C
// run-time drops quotes, so a quoted field is never what the caller
// meant); a first character '/' or '-' (an option to the package); the
// wildcard characters '*', '?' and '['; a network or device path
// ("\\host\share", "//host", "\\.\pipe\x", "\\?\C:\x", "\??\C:\x"); a ':'
// other than the drive's (a stream, or a device such as "COM1:"); and a
// part of the path that names a device (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0 to COM9, LPT0 to LPT9, with or without an extension or
// trailing blanks and dots, in any letter case): a caller must not make
// the node open a pipe, a device or a host of their choosing.
const char *path_refusal(const char *path);

enum DocumentKind { kPostScript, kPdf, kTiff, kText, kUnknownKind };

// document_kind: by the document's first bytes: PostScript, PDF and TIFF go
// to the server as they are; text is made PostScript here; anything else
// (binary data) is not sent.
DocumentKind document_kind(const std::string &bytes);

// text_to_postscript: plain DOS text as PostScript pages for A4 paper in
// Courier: lines end at CR LF, LF or CR, a form feed starts a new page, a
// Ctrl-Z ends the text as on DOS, tabs stop every 8 columns, a line longer
// than a page is wide goes on in the next one. Bytes outside printable
// ASCII show as '?'.
std::string text_to_postscript(const std::string &text);

} // namespace adapter
