// Fuzz target: the time-zone setting and the time stamp. The input gives a
// TZ text (or none), a local date and time, and a time stamp. Checked:
// - the setting read from TZ against a model of the rule (three letters,
//   sign, hours wrapped as a 32-bit long, three more letters for daylight
//   time; EST5EDT for anything else);
// - local date and time -> time stamp -> local date and time is the identity,
//   except in the hour the spring change skips (02:00-02:59 on the change
//   day, which comes back one hour earlier); only dates whose stamp fits 32
//   bits are taken;
// - time stamp -> local -> time stamp is the identity, except for the hour
//   that the autumn change repeats (its stamps come back one hour later);
//   every local field lies in its range.
// - the same round trip in full width for every date of the input's four
//   centuries, and a 32-bit stamp widened near that date keeps its low 32
//   bits and lies within 2^31 seconds of it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "shared/timestamp.h"

namespace {

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct Model {
    std::string std_name, dst_name;
    int32_t west;
    bool dst;
};

Model model_of(const char *tz)
{
    Model m{"EST", "EDT", 5 * 3600, true};
    if (tz == nullptr)
        return m;
    const std::string t = tz;
    if (t.size() < 4 || !letter(t[0]) || !letter(t[1]) || !letter(t[2]))
        return m;
    size_t i = 3;
    bool east = false;
    if (t[i] == '+' || t[i] == '-')
        east = t[i++] == '-';
    if (i >= t.size() || !digit(t[i]))
        return m;
    uint64_t hours = 0;
    while (i < t.size() && digit(t[i]))
        hours = hours * 10 + static_cast<uint64_t>(t[i++] - '0');
    uint32_t h32 = static_cast<uint32_t>(hours);
    if (east)
        h32 = 0u - h32;
    m.std_name = t.substr(0, 3);
    m.west = static_cast<int32_t>(h32 * 3600u);
    while (i < t.size() && !letter(t[i]))
        ++i;
    m.dst = i + 2 < t.size() && letter(t[i]) && letter(t[i + 1]) && letter(t[i + 2]);
    m.dst_name = m.dst ? t.substr(i, 3) : "";
    return m;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_days(int y, int m)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Day of the week by Zeller's rule, 0 = Sunday: a second way to the Sundays.
int weekday(int y, int m, int d)
{
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    const int k = ((y % 100) + 100) % 100, j = y / 100;
    const int h = (d + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7; // 0 = Saturday
    return (h + 6) % 7;
}

int spring_sunday(int y)
{
    if (y <= 1986)
        return 30 - weekday(y, 4, 30);
    return 1 + (7 - weekday(y, 4, 1)) % 7;
}

// came_back_as: LOCAL after a round trip through a stamp: as it was, but
// for the hour the spring change skips (2 o'clock on its Sunday, in a zone
// with daylight saving), which comes back an hour earlier.
dos::DateTime came_back_as(const dos::DateTime &local, bool dst)
{
    dos::DateTime want = local;
    if (dst && local.month == 4 && local.day == spring_sunday(local.year) && local.hour == 2)
        want.hour = 1;
    return want;
}

int autumn_sunday(int y) { return 31 - weekday(y, 10, 31); }

bool same(const dos::DateTime &a, const dos::DateTime &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

bool valid(const dos::DateTime &t)
{
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= month_days(t.year, t.month) &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59;
}

const size_t kTzMax = 64;
char g_tz_entry[3 + kTzMax + 1] = "TZ=";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12)
        return 0;
    // Bytes 0-1: year, 2-6: month, day, hour, minute, second, 7-10: a stamp,
    // 11: TZ unset when odd; the rest, up to a NUL: the TZ text.
    dos::DateTime local;
    local.year = 1800 + (data[0] | data[1] << 8) % 400;
    local.month = 1 + data[2] % 12;
    local.day = 1 + data[3] % month_days(local.year, local.month);
    local.hour = data[4] % 24;
    local.minute = data[5] % 60;
    local.second = data[6] % 60;
    const int32_t stamp = static_cast<int32_t>(uint32_t(data[7]) | uint32_t(data[8]) << 8 |
                                               uint32_t(data[9]) << 16 |
                                               uint32_t(data[10]) << 24);
    std::string tz(reinterpret_cast<const char *>(data + 12), size - 12);
    tz = tz.substr(0, tz.find('\0'));
    if (tz.size() > kTzMax)
        tz.resize(kTzMax);
    const bool unset = data[11] & 1;
    // One entry of our own, rewritten in place: setenv would keep every
    // value it was ever given, and millions of runs would fill the memory.
    ::unsetenv("TZ");
    if (!unset) {
        std::memcpy(g_tz_entry + 3, tz.c_str(), tz.size() + 1);
        ::putenv(g_tz_entry);
    }

    const Model m = model_of(unset ? nullptr : tz.c_str());
    TzSetting s;
    tz_current(s);
    FUZZ_CHECK(m.std_name == s.std_name && m.dst_name == s.dst_name && m.west == s.west_seconds &&
                   m.dst == s.has_dst,
               "TZ \"%s\": %s %d %s %d, model %s %d %s %d", tz.c_str(), s.std_name,
               s.west_seconds, s.dst_name, s.has_dst, m.std_name.c_str(), m.west,
               m.dst_name.c_str(), m.dst);

    // Local -> stamp -> local.
    const int64_t wide = timestamp_from_local_wide(local);
    if (wide >= INT32_MIN && wide <= INT32_MAX) {
        FUZZ_CHECK(timestamp_from_local(local) == static_cast<int32_t>(wide), "narrow stamp");
        dos::DateTime back;
        timestamp_to_local(static_cast<int32_t>(wide), back);
        const dos::DateTime want = came_back_as(local, m.dst);
        FUZZ_CHECK(same(back, want),
                   "%04d-%02d-%02d %02d:%02d:%02d came back as %04d-%02d-%02d %02d:%02d:%02d",
                   local.year, local.month, local.day, local.hour, local.minute, local.second,
                   back.year, back.month, back.day, back.hour, back.minute, back.second);
    }

    // Local -> full-width stamp -> local, whatever the year.
    {
        dos::DateTime back;
        timestamp_to_local_wide(wide, back);
        const dos::DateTime want = came_back_as(local, m.dst);
        FUZZ_CHECK(same(back, want),
                   "wide: %04d-%02d-%02d %02d:%02d:%02d came back as %04d-%02d-%02d %02d:%02d:%02d",
                   local.year, local.month, local.day, local.hour, local.minute, local.second,
                   back.year, back.month, back.day, back.hour, back.minute, back.second);
    }

    // A stored stamp read back near the local date.
    const int64_t widened = timestamp_widen(stamp, wide);
    FUZZ_CHECK(static_cast<uint32_t>(widened) == static_cast<uint32_t>(stamp) &&
                   widened - wide >= -2147483648LL && widened - wide < 2147483648LL,
               "stamp %d widened near %lld gave %lld", stamp, static_cast<long long>(wide),
               static_cast<long long>(widened));

    // Stamp -> local -> stamp.
    dos::DateTime at;
    timestamp_to_local(stamp, at);
    FUZZ_CHECK(valid(at), "stamp %d gave %04d-%02d-%02d %02d:%02d:%02d", stamp, at.year,
               at.month, at.day, at.hour, at.minute, at.second);
    const int64_t again = timestamp_from_local_wide(at);
    const bool repeated = m.dst && at.month == 10 && at.day == autumn_sunday(at.year) &&
                          at.hour == 2;
    FUZZ_CHECK(again == stamp || (repeated && again == int64_t(stamp) + 3600),
               "stamp %d came back as %lld", stamp, static_cast<long long>(again));
    return 0;
}
