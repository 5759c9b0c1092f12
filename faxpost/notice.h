// User notices: one line appended to the caller's user message file
// "%sMSGS\\%4.4u.MSG" under the data directory, with the host BBS's
// attribute codes in front.
#pragma once
#include <cstdint>

#include "dos/clock.h"

// The catalogue of notices. The first two take the notice timestamp.
extern const char kAttemptedNotice[]; // 69 bytes once formatted
extern const char kSentNotice[];      // 64 bytes once formatted
extern const char kFailedNotice[];    // 63 bytes

enum { kTimestampSize = 24 };         // 23 characters and a NUL

// notice_timestamp: the current local date and time as "Mar 05, 1995 @ 07:04:09".
void notice_timestamp(char out[kTimestampSize]);

// format_notice_timestamp: the same 23 characters for a given local date and
// time (the day always in two digits, with a leading zero).
void format_notice_timestamp(const dos::DateTime &t, char out[kTimestampSize]);

// write_notice: appends the text (up to its NUL) to the message file of the
// user number, taken as unsigned 16-bit. Failures are reported on the console
// and go no further; false tells a caller that can try again later (the
// outcome collection) that the notice is not in the file whole.
bool write_notice(int16_t user_number, const char *text);

// post_notice: takes the timestamp, formats the catalogue text with it and
// writes it for the user (the failed notice ignores the timestamp).
void post_notice(int16_t user_number, const char *catalogue_text);
