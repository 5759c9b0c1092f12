// Local date and time to time stamp and back, by the TZ setting and the
// April-to-October daylight-saving rule. Only this rule decides: the C
// library supplies the wall clock, never its own zone rules, so a stamp
// written long ago by the DOS program reads back the same.
#include "shared/timestamp.h"

#include <cstring>

#include "dos/environment.h"

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }


void civil_from_days(int64_t z, int64_t &y, int &m, int &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// 0 = Sunday.
int weekday_of(int64_t days)
{
    int64_t w = (days + 4) % 7; // 1970-01-01 was a Thursday
    return static_cast<int>(w < 0 ? w + 7 : w);
}

int first_sunday(int year, int month)
{
    int wd = weekday_of(days_from_civil(year, month, 1));
    return 1 + (7 - wd) % 7;
}

int last_sunday(int year, int month, int month_days)
{
    int wd = weekday_of(days_from_civil(year, month, month_days));
    return month_days - wd;
}

int64_t local_seconds(const dos::DateTime &t)
{
    return days_from_civil(t.year, t.month, t.day) * 86400 + int64_t(t.hour) * 3600 +
           int64_t(t.minute) * 60 + t.second;
}

void fields_from_seconds(int64_t secs, dos::DateTime &out)
{
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rest = secs - days * 86400;
    int64_t year;
    civil_from_days(days, year, out.month, out.day);
    out.year = static_cast<int>(year);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
}

} // namespace

int64_t days_from_civil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void tz_parse(const char *tz, TzSetting &out)
{
    std::memset(&out, 0, sizeof out);
    bool usable = tz != nullptr && std::strlen(tz) >= 4 && is_letter(tz[0]) && is_letter(tz[1]) &&
                  is_letter(tz[2]);
    if (usable) {
        const char *p = tz + 3;
        if (*p == '+' || *p == '-')
            ++p;
        usable = is_digit(*p);
    }
    if (!usable) {
        std::memcpy(out.std_name, "EST", 4);
        std::memcpy(out.dst_name, "EDT", 4);
        out.west_seconds = 5 * 3600;
        out.has_dst = true;
        return;
    }
    std::memcpy(out.std_name, tz, 3);
    const char *p = tz + 3;
    bool east = false;
    if (*p == '+' || *p == '-') {
        east = (*p == '-');
        ++p;
    }
    // The hours wrap as a 32-bit long did, and so does the product.
    uint32_t hours = 0;
    while (is_digit(*p))
        hours = hours * 10u + static_cast<uint32_t>(*p++ - '0');
    if (east)
        hours = 0u - hours;
    out.west_seconds = static_cast<int32_t>(hours * 3600u);
    // Whatever stands between the hours and the daylight name (":30", say) is
    // passed over; the name is the first three letters that follow.
    while (*p && !is_letter(*p))
        ++p;
    if (is_letter(p[0]) && is_letter(p[1]) && is_letter(p[2])) {
        std::memcpy(out.dst_name, p, 3);
        out.has_dst = true;
    }
}

void tz_current(TzSetting &out) { tz_parse(dos::get_env("TZ"), out); }

bool tz_is_dst(const TzSetting &tz, const dos::DateTime &t)
{
    if (!tz.has_dst)
        return false;
    if (t.month > 4 && t.month < 10)
        return true;
    if (t.month == 4) {
        // Until 1986 the change came on the last Sunday in April.
        int start = t.year <= 1986 ? last_sunday(t.year, 4, 30) : first_sunday(t.year, 4);
        return t.day > start || (t.day == start && t.hour >= 2);
    }
    if (t.month == 10) {
        int end = last_sunday(t.year, 10, 31);
        return t.day < end || (t.day == end && t.hour < 2);
    }
    return false;
}

int64_t timestamp_from_local_wide(const dos::DateTime &local)
{
    TzSetting tz;
    tz_current(tz);
    int64_t stamp = local_seconds(local) + tz.west_seconds;
    if (tz_is_dst(tz, local))
        stamp -= 3600;
    return stamp;
}

int32_t timestamp_from_local(const dos::DateTime &local)
{
    return static_cast<int32_t>(static_cast<uint32_t>(timestamp_from_local_wide(local)));
}

void timestamp_to_local_wide(int64_t stamp, dos::DateTime &out)
{
    TzSetting tz;
    tz_current(tz);
    // Standard time first; the rule is then asked about that standard time,
    // which undoes the forward conversion everywhere but in the hour that
    // the spring change skips.
    int64_t secs = stamp - tz.west_seconds;
    fields_from_seconds(secs, out);
    if (tz_is_dst(tz, out))
        fields_from_seconds(secs + 3600, out);
}

void timestamp_to_local(int32_t stamp, dos::DateTime &out)
{
    timestamp_to_local_wide(stamp, out);
}

int64_t timestamp_widen(int32_t stored, int64_t near)
{
    // The difference taken modulo 2^32 and read as signed is the shortest
    // way from NEAR to a stamp with those low 32 bits.
    uint32_t apart = static_cast<uint32_t>(stored) - static_cast<uint32_t>(near);
    return near + static_cast<int32_t>(apart);
}

int64_t timestamp_now_wide(dos::DateTime *local)
{
    dos::DateTime now;
    dos::get_local_time(now);
    if (local != nullptr)
        *local = now;
    return timestamp_from_local_wide(now);
}

int32_t timestamp_now()
{
    return static_cast<int32_t>(static_cast<uint32_t>(timestamp_now_wide()));
}
