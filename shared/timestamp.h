// The time stamp both programs use: seconds since 1970-01-01 00:00:00 UTC,
// made from the local date and time with the time-zone setting read from TZ
// at every conversion, and the April-to-October daylight-saving rule. The C
// library's zone rules are never consulted. What is stored (QHOUR.TIM) is
// the signed 32-bit form; everything worked out and shown uses the full
// width, so that it stays right past January 2038.
#pragma once
#include <cstdint>

#include "dos/clock.h"

// The time-zone setting as TZ gives it ("EST5EDT", "CET-1CEST", "PST+8").
struct TzSetting {
    char std_name[4];     // standard-time zone name, NUL-terminated
    char dst_name[4];     // daylight-time zone name; empty when there is none
    int32_t west_seconds; // offset west of UTC, in seconds (east is negative)
    bool has_dst;         // daylight-saving time applies
};

// tz_parse: the setting for a TZ text (null when unset); the default
// "EST5EDT" stands for anything that does not have the required form.
void tz_parse(const char *tz, TzSetting &out);

// tz_current: the setting from the environment's TZ, read now.
void tz_current(TzSetting &out);

// tz_is_dst: whether daylight-saving time applies at this local date and time.
bool tz_is_dst(const TzSetting &tz, const dos::DateTime &local);

// days_from_civil: days since 1970-01-01 of a proleptic Gregorian date
// (month 1 to 12); works for any year.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d);

// timestamp_from_local_wide: the time stamp of a local date and time, in wide
// arithmetic so that callers can tell dates beyond the 32-bit range.
int64_t timestamp_from_local_wide(const dos::DateTime &local);

// timestamp_from_local: the same, wrapped to 32 bits as the stored form.
int32_t timestamp_from_local(const dos::DateTime &local);

// timestamp_to_local_wide: the local date and time of a full-width stamp.
void timestamp_to_local_wide(int64_t stamp, dos::DateTime &out);

// timestamp_to_local: the local date and time of a 32-bit stamp, read as
// the signed number it is (1901 to 2038).
void timestamp_to_local(int32_t stamp, dos::DateTime &out);

// timestamp_widen: the full-width stamp whose low 32 bits are STORED and
// that lies nearest to NEAR (within 2^31 seconds, about 68 years), so a
// stored stamp written after January 2038 reads back as the time it was.
int64_t timestamp_widen(int32_t stored, int64_t near);

// timestamp_now_wide: the current full-width stamp from the machine's local
// clock; LOCAL, when given, gets that same reading of the clock.
int64_t timestamp_now_wide(dos::DateTime *local = nullptr);

// timestamp_now: the same reading wrapped to 32 bits, as it is stored.
int32_t timestamp_now();
