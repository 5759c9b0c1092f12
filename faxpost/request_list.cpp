// The pending-fax list FAXPEND.LST: existence test, reading, trimming and
// deletion. The list is read as bytes through a small buffered stream of our
// own, the way the C library's fgets reads a stream opened "rb".
#include "faxpost/request_list.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dos/files.h"
#include "shared/console.h"
#include "shared/decimal.h"

namespace {

const char kListName[] = "FAXPEND.LST";
const char kOpenError[] = "\aERROR: Unable to open FAXPEND.LST";
const char kStreamError[] = "\aERROR: Unable to convert FAXPEND.LST to a stream";
const char kReadError[] = "\aERROR: Unable to read FAXPEND.LST";
const char kDeleteError[] = "\aERROR: Unable to delete FAXPEND.LST";

enum { kStreamBufferSize = 512 }; // the DOS C library's BUFSIZ

struct ListStream {
    int handle;    // the open list
    char *buffer;  // kStreamBufferSize bytes of scratch
    size_t pos;    // next byte in buffer
    size_t len;    // bytes held in buffer
    bool eof;      // a read found no further byte
    bool error;    // a read failed
};

// Prints a failure message and gives the exit status that goes with it.
int fail(const char *message)
{
    con_puts(message);
    return static_cast<int>(std::strlen(message));
}

// The next byte, or -1 at the end of the file or on an error (both sticky,
// as a stdio stream keeps them).
int stream_getc(ListStream &s)
{
    if (s.pos == s.len) {
        if (s.eof || s.error)
            return -1;
        long n = dos::read(s.handle, s.buffer, kStreamBufferSize);
        if (n < 0) {
            s.error = true;
            return -1;
        }
        if (n == 0) {
            s.eof = true;
            return -1;
        }
        s.pos = 0;
        s.len = static_cast<size_t>(n);
    }
    return static_cast<unsigned char>(s.buffer[s.pos++]);
}

// The line reading rule: bytes up to and including the next line feed, at
// most kLineSize - 1 of them, then a NUL. When no byte comes at all the
// buffer keeps what it held.
void read_line(ListStream &s, char *out)
{
    int count = 0;
    while (count < kLineSize - 1) {
        int c = stream_getc(s);
        if (c < 0)
            break;
        out[count++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (count > 0)
        out[count] = '\0';
}

} // namespace

void trim_line(char *text)
{
    // A TAB starts the host's comment on the line.
    if (char *tab = std::strchr(text, '\t'))
        *tab = '\0';
    // Trailing CR, blanks and 0x1A go, and with them any byte of the upper
    // half of the code page: taken as a signed char, each is at most 32.
    size_t len = std::strlen(text);
    while (len > 0 && static_cast<signed char>(text[len - 1]) <= 32)
        text[--len] = '\0';
}

// load_list: finds, opens and reads the list into the table, and closes it;
// prints nothing and deletes nothing. found receives the name found, and
// read_only whether that file is read-only.
static ListOutcome load_list(RunState &run, unsigned &left_out, char (&found)[256],
                             bool &read_only)
{
    left_out = 0;
    read_only = false;

    // Only an ordinary file counts: a hidden or system FAXPEND.LST is not
    // the host's list. The name found is the one opened and deleted.
    dos::FindRecord rec;
    if (!dos::find_first(kListName, 0, rec))
        return kNoList;
    static_assert(sizeof found == sizeof rec.name, "one name buffer size");
    std::memcpy(found, rec.name, sizeof found);
    found[sizeof found - 1] = '\0';
    read_only = (rec.attrib & dos::kAttrReadOnly) != 0;
    dos::find_close(rec);

    ListStream s = {};
    s.handle = dos::open_read(found);
    if (s.handle < 0)
        return kListOpenFailed;
    s.buffer = new (std::nothrow) char[kStreamBufferSize];
    if (s.buffer == nullptr) {
        dos::close(s.handle);
        return kListNoStream;
    }

    char work[kLineSize] = {};
    read_line(s, work);
    run.user_number = read_decimal16(work);

    // Slots past the 99th are never written: further pairs are read into
    // scratch of the same shape, only to count them.
    char spare_doc[kFieldSize];
    char spare_number[kFieldSize];
    run.request_count = 0;
    for (;;) {
        if (left_out == kLeftOutBound)
            break; // enough to say that the list was not the host's
        char *doc = spare_doc;
        char *number = spare_number;
        if (run.request_count < kMaxRequests) {
            doc = run.doc_paths[run.request_count];
            number = run.fax_numbers[run.request_count];
        } else {
            std::memset(spare_doc, 0, sizeof spare_doc);
            std::memset(spare_number, 0, sizeof spare_number);
        }
        read_line(s, doc);
        trim_line(doc);
        read_line(s, number);
        trim_line(number);
        if (s.error || s.eof)
            break; // the pair that met the end is not counted
        if (run.request_count < kMaxRequests)
            ++run.request_count;
        else
            ++left_out;
    }

    bool read_failed = s.error;
    delete[] s.buffer;
    dos::close(s.handle);

    if (read_failed) {
        // Nothing is sent from a list only partly read.
        run.request_count = 0;
        return kListReadFailed;
    }
    return kListRead;
}

ListOutcome peek_request_list(RunState &run, unsigned &left_out, bool &read_only)
{
    char found[256];
    return load_list(run, left_out, found, read_only);
}

ListOutcome read_request_list(RunState &run, unsigned &left_out, int &status)
{
    status = 0;
    char found[256];
    bool read_only = false;
    switch (load_list(run, left_out, found, read_only)) {
    case kNoList: return kNoList;
    case kListOpenFailed: status = fail(kOpenError); return kListOpenFailed;
    case kListNoStream: status = fail(kStreamError); return kListNoStream;
    case kListReadFailed:
        // The list stays where it is, so that a later run can send all of it.
        status = fail(kReadError);
        return kListReadFailed;
    default: break;
    }
    if (!dos::remove_file(found)) {
        // A list that stays would be read and sent again by every later run:
        // send nothing now, and leave it for a run that can consume it.
        run.request_count = 0;
        status = fail(kDeleteError);
        return kListNotDeleted;
    }
    if (left_out >= kLeftOutBound)
        con_printf("\aERROR: FAXPEND.LST holds more than %d requests: at least %u left out\r\n",
                   static_cast<int>(kMaxRequests), left_out);
    else if (left_out > 0)
        con_printf("\aERROR: FAXPEND.LST holds more than %d requests: %u left out\r\n",
                   static_cast<int>(kMaxRequests), left_out);
    return kListRead;
}
