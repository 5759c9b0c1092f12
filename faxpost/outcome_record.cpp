// The pending-outcome record's text, the outcome notices, and the reasons
// a FAILED notice gives in plain words.
#include "faxpost/outcome_record.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/clock.h"
#include "faxpost/notice.h"
#include "shared/timestamp.h"

// The first %s takes the record's fax number and the second the notice timestamp, so a SENT
// outcome names the number it went to.
const char kOutcomeSentNotice[] = "\x01r\x01hVelmar FAX:\x01y Your FAX to %s was SENT on %s\r\n";
// The number comes first and then the reason, which compose_outcome_notice has already passed
// through clean_reason.
const char kOutcomeFailedNotice[] =
    "\x01r\x01hVelmar FAX:\x01y Your FAX to %s FAILED (%s).  Please try again.\r\n";

// The first line of every record must be exactly this text and a '\n'; parse_outcome_record
// refuses a record that opens with anything else.
static const char kMagic[] = "velmar-fax-outcome 1";

// A fax number of digits and the dial marks "+*#,.()-", at least one character and shorter than
// kNumberSize, so that out.number can hold it with its NUL.
bool dial_string(const char *text)
{
    size_t n = 0;
    for (const char *p = text; *p; ++p, ++n)
        if (!std::isdigit(static_cast<unsigned char>(*p)) && std::strchr("+*#,.()-", *p) == nullptr)
            return false;
    return n >= 1 && n < kNumberSize;
}

// Letters, digits and ".-:[]_@", shorter than kServerSize, and never a leading '-', so the name
// cannot begin like an option.
bool server_name(const char *text)
{
    size_t n = 0;
    for (const char *p = text; *p; ++p, ++n)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && std::strchr(".-:[]_@", *p) == nullptr)
            return false;
    return n >= 1 && n < kServerSize && text[0] != '-';
}

// Digits only and shorter than kJobIdSize. The user and submitted fields reuse this test, each
// adding its own length limit.
static bool job_id(const char *text)
{
    size_t n = 0;
    for (const char *p = text; *p; ++p, ++n)
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    return n >= 1 && n < kJobIdSize;
}

// take: copies VALUE into a field of SIZE bytes; false when it does not fit.
static bool take(char *field, size_t size, const char *value, size_t len)
{
    // The value needs one byte more than its length for the NUL: a field of 8 bytes takes at most
    // 7 characters.
    if (len >= size)
        return false;
    std::memcpy(field, value, len);
    field[len] = '\0';
    return true;
}

bool parse_outcome_record(const char *text, OutcomeRecord &out)
{
    std::memset(&out, 0, sizeof out);
    const size_t magic_len = std::strlen(kMagic);
    if (std::strncmp(text, kMagic, magic_len) != 0 || text[magic_len] != '\n')
        return false;
    bool have_user = false, have_number = false, have_job = false, have_server = false,
         have_submitted = false;
    // Every later line is "key value" with a single blank after the key, and each must end in
    // '\n'. A key given twice keeps its last value.
    const char *line = text + magic_len + 1;
    while (*line != '\0') {
        const char *end = std::strchr(line, '\n');
        if (end == nullptr)
            return false; // cut short
        const char *space = static_cast<const char *>(std::memchr(line, ' ', static_cast<size_t>(end - line)));
        if (space == nullptr)
            return false;
        const size_t key_len = static_cast<size_t>(space - line);
        const char *value = space + 1;
        const size_t value_len = static_cast<size_t>(end - value);
        // Every key but "failed" is copied here first, so a value that does not fit kServerSize
        // fails the whole record, even under a key that is passed over.
        char buf[kServerSize];
        auto key_is = [&](const char *key) {
            return key_len == std::strlen(key) && std::strncmp(line, key, key_len) == 0;
        };
        if (key_is("failed")) {
            // The raw reason may be as long as a record, and clean_reason then shortens it to fit
            // out.reason.
            char raw[kRecordSize];
            if (!take(raw, sizeof raw, value, value_len))
                return false;
            clean_reason(raw, out.reason);
            out.failed = true;
        } else {
            if (!take(buf, sizeof buf, value, value_len))
                return false;
            if (key_is("user")) {
                unsigned long v = 0;
                // "00042" gives 42. "65536" passes the five-digit limit but is above 65535 and is
                // refused; a six-digit value never reaches strtoul.
                if (!job_id(buf) || value_len > 5 || (v = std::strtoul(buf, nullptr, 10)) > 65535)
                    return false;
                out.user = static_cast<uint16_t>(v);
                have_user = true;
            } else if (key_is("number")) {
                if (!dial_string(buf))
                    return false;
                // dial_string has already held the length below kNumberSize, so the copy with its
                // NUL fits.
                std::memcpy(out.number, buf, value_len + 1);
                have_number = true;
            } else if (key_is("job")) {
                if (std::strcmp(buf, "-") != 0 && !job_id(buf))
                    return false;
                std::memcpy(out.job, buf, value_len + 1);
                have_job = true;
            } else if (key_is("server")) {
                if (std::strcmp(buf, "-") != 0 && !server_name(buf))
                    return false;
                std::memcpy(out.server, buf, value_len + 1);
                have_server = true;
            } else if (key_is("submitted")) {
                // At most 12 digits and no sign, so strtoll cannot overflow and the time is never
                // negative.
                if (!job_id(buf) || value_len > 12)
                    return false;
                out.submitted = static_cast<int64_t>(std::strtoll(buf, nullptr, 10));
                have_submitted = true;
            }
            // Other keys belong to later versions and are passed over.
        }
        line = end + 1;
    }
    // All five keys are needed; "failed" is the only optional line.
    if (!(have_user && have_number && have_job && have_server && have_submitted))
        return false;
    // A job never queued has nothing to ask about: it must say why it failed.
    if (std::strcmp(out.job, "-") == 0 && !out.failed)
        return false;
    // A "failed" line whose reason cleans to nothing, such as one of blanks or '%' alone, still
    // gives the caller words.
    if (out.failed && out.reason[0] == '\0')
        std::snprintf(out.reason, sizeof out.reason, "%s", "the fax server did not take it");
    return true;
}

bool format_outcome_record(const OutcomeRecord &r, char *out, size_t size)
{
    // The text is the one parse_outcome_record reads: the magic line and five keys, each line
    // ending in '\n'.
    int n = std::snprintf(out, size, "%s\nuser %u\nnumber %s\njob %s\nserver %s\nsubmitted %lld\n",
                          kMagic, static_cast<unsigned>(r.user), r.number, r.job, r.server,
                          static_cast<long long>(r.submitted));
    if (n < 0 || static_cast<size_t>(n) >= size)
        return false;
    if (r.failed) {
        // The reason is written as it stands; the parser cleans it again when it reads the record
        // back.
        int m = std::snprintf(out + n, size - static_cast<size_t>(n), "failed %s\n", r.reason);
        if (m < 0 || static_cast<size_t>(n + m) >= size)
            return false;
    }
    return true;
}

void clean_reason(const char *text, char out[kReasonSize])
{
    // Printable ASCII only, '%' left out; runs of blanks and dropped bytes
    // become one blank.
    char flat[kRecordSize];
    size_t n = 0;
    // Starting as if a blank had just been written drops leading blanks, so "  busy,\tline "
    // becomes "busy, line" once the trailing blank goes.
    bool blank = true; // no blank at the start
    // The n + 1 bound keeps room for the NUL; input beyond the buffer is dropped unread.
    for (const char *p = text; *p && n + 1 < sizeof flat; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Control bytes are dropped, 0x01 among them, so a reason cannot carry the host's
        // attribute codes into a notice.
        if (c > 0x20 && c < 0x7F && c != '%') {
            flat[n++] = static_cast<char>(c);
            blank = false;
        } else if (!blank) {
            flat[n++] = ' ';
            blank = true;
        }
    }
    while (n > 0 && flat[n - 1] == ' ')
        --n;
    flat[n] = '\0';
    if (n < kReasonSize) {
        std::memcpy(out, flat, n + 1);
        return;
    }
    // Cut at the last blank that keeps it within 40 characters.
    size_t cut = kReasonSize - 1;
    // flat[cut] is a blank when the word before it ends there; with no blank in reach, the text is
    // cut mid-word.
    while (cut > 0 && flat[cut] != ' ')
        --cut;
    if (cut == 0)
        cut = kReasonSize - 1;
    // A comma, semicolon or colon left at the end of the cut is dropped too, so "busy, line" cut
    // at its blank keeps only "busy".
    while (cut > 0 && (flat[cut - 1] == ' ' || flat[cut - 1] == ',' || flat[cut - 1] == ';' ||
                       flat[cut - 1] == ':'))
        --cut;
    std::memcpy(out, flat, cut);
    out[cut] = '\0';
}

namespace {

struct KnownCause {
    const char *words;  // found anywhere in the status, letter case aside
    const char *reason; // what the caller reads
};

// The first that matches wins: the specific causes before the general ones.
const KnownCause kKnownCauses[] = {
    {"busy", "the line was busy"},
    {"no answer", "no fax machine answered"},
    {"no carrier", "no fax machine answered"},
    {"ring detected without", "no fax machine answered"},
    {"voice", "a voice answered, not a fax machine"},
    {"dialtone", "no dial tone"},
    {"dial tone", "no dial tone"},
    {"kill time", "not sent in time"},
    {"killtime", "not sent in time"},
    {"aborted by request", "removed from the fax queue"},
    {"removed", "removed from the fax queue"},
    {"invalid dialstring", "the fax number was refused"},
    {"dial string", "the fax number was refused"},
    {"rejected", "the fax server rejected it"},
    {"document", "the document could not be prepared"},
    {"conversion", "the document could not be prepared"},
    {"too many attempts to dial", "no fax machine answered"},
    {"too many attempts", "the call failed too often"},
    {"no response", "the fax machine stopped answering"},
    {"communication failure", "the call failed"},
};

// Only the haystack is lower-cased, so every needle must be written in lower case, as all the
// table's words are. An empty haystack never matches.
bool contains_nocase(const char *haystack, const char *needle)
{
    const size_t n = std::strlen(needle);
    for (const char *p = haystack; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(p[i])) == static_cast<unsigned char>(needle[i]))
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

} // namespace

void outcome_reason(const char *status, char out[kReasonSize])
{
    // Checked in table order: "Too many attempts to transmit" misses "too many attempts to dial"
    // and matches "too many attempts", giving "the call failed too often".
    for (const KnownCause &cause : kKnownCauses) {
        if (contains_nocase(status, cause.words)) {
            std::snprintf(out, kReasonSize, "%s", cause.reason);
            return;
        }
    }
    // Anything else: letters, digits, blanks and plain marks of the status.
    char plain[kRecordSize];
    size_t n = 0;
    for (const char *p = status; *p && n + 1 < sizeof plain; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Any other byte becomes a blank, which clean_reason then merges with its neighbours.
        plain[n++] = (std::isalnum(c) || std::strchr(".,;:()'/-", c) != nullptr) ? static_cast<char>(c) : ' ';
    }
    plain[n] = '\0';
    clean_reason(plain, out);
    // A reason needs words: a status of marks alone says nothing.
    bool words = false;
    for (const char *p = out; *p; ++p)
        words = words || std::isalpha(static_cast<unsigned char>(*p));
    // Digits alone do not count: a status such as "--- 42 ---" gets the stock reason.
    if (!words)
        std::snprintf(out, kReasonSize, "%s", "the fax server gave no reason");
}

void compose_outcome_notice(const OutcomeRecord &record, bool sent, int64_t when,
                            const char *reason, char *out, size_t size)
{
    if (sent) {
        dos::DateTime local;
        // The SENT notice shows the given time in local terms, not the time of this run.
        timestamp_to_local_wide(when, local);
        char stamp[kTimestampSize];
        format_notice_timestamp(local, stamp);
        std::snprintf(out, size, kOutcomeSentNotice, record.number, stamp);
    } else {
        char shown[kReasonSize];
        // The reason is cleaned again whatever its source, so a notice never holds control bytes
        // or '%'; snprintf cuts the notice to fit SIZE.
        clean_reason(reason, shown);
        std::snprintf(out, size, kOutcomeFailedNotice, record.number, shown);
    }
}
