// The time stamp by the TZ setting and the April-to-October rule, both ways,
// across the daylight-saving edges and for every form TZ may take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "shared/timestamp.h"

namespace {

// Sets TZ for one test and puts the old value back.
struct TzScope {
    std::string old;
    bool had;
    explicit TzScope(const char *value)
    {
        const char *o = std::getenv("TZ");
        had = o != nullptr;
        if (had)
            old = o;
        if (value)
            setenv("TZ", value, 1);
        else
            unsetenv("TZ");
    }
    ~TzScope()
    {
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
    }
};

dos::DateTime at(int y, int mo, int d, int h, int mi, int s) { return dos::DateTime{y, mo, d, h, mi, s}; }

std::string text(const dos::DateTime &t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

} // namespace

TEST(TzSetting, FormsOfTz)
{
    struct Case {
        const char *tz;
        const char *std_name;
        const char *dst_name;
        int32_t west;
        bool dst;
    } cases[] = {
        {nullptr, "EST", "EDT", 18000, true},   // missing
        {"", "EST", "EDT", 18000, true},        // empty
        {"CET", "EST", "EDT", 18000, true},     // shorter than four
        {"C1T5", "EST", "EDT", 18000, true},    // not three letters
        {"ESTX", "EST", "EDT", 18000, true},    // no digit after the letters
        {"EST+", "EST", "EDT", 18000, true},    // nothing after the sign
        {"EST-X1", "EST", "EDT", 18000, true},  // no digit after the sign
        {"EST5EDT", "EST", "EDT", 18000, true},
        {"CET-1CEST", "CET", "CES", -3600, true},
        {"PST+8", "PST", "", 28800, false},
        {"PST8PDT", "PST", "PDT", 28800, true},
        {"GMT0", "GMT", "", 0, false},
        {"JST-9", "JST", "", -32400, false},
        {"EST5:30EDT", "EST", "EDT", 18000, true}, // ":30" after the hours is ignored
        {"MSK-3MS", "MSK", "", -10800, false},     // two letters are no daylight name
    };
    for (const auto &c : cases) {
        TzSetting tz;
        tz_parse(c.tz, tz);
        const char *label = c.tz ? c.tz : "(unset)";
        EXPECT_STREQ(tz.std_name, c.std_name) << label;
        EXPECT_STREQ(tz.dst_name, c.dst_name) << label;
        EXPECT_EQ(tz.west_seconds, c.west) << label;
        EXPECT_EQ(tz.has_dst, c.dst) << label;
    }
}

TEST(TimeStamp, LocalToStampAndBack)
{
    struct Case {
        const char *tz;
        dos::DateTime local;
        int32_t stamp;
    } cases[] = {
        {"EST5EDT", at(2024, 1, 1, 0, 0, 0), 1704085200},
        {"EST5EDT", at(2024, 7, 1, 12, 0, 0), 1719849600},
        {"EST5EDT", at(1995, 3, 5, 7, 4, 9), 794405049},
        {nullptr, at(1995, 3, 5, 7, 4, 9), 794405049}, // TZ unset means EST5EDT
        // Spring: first Sunday in April 2024 is the 7th.
        {"EST5EDT", at(2024, 4, 7, 1, 59, 59), 1712473199},
        {"EST5EDT", at(2024, 4, 7, 3, 0, 0), 1712473200},
        // Autumn: last Sunday in October 2024 is the 27th; its first two
        // hours are still daylight time.
        {"EST5EDT", at(2024, 10, 27, 0, 0, 0), 1730001600},
        {"EST5EDT", at(2024, 10, 27, 1, 59, 59), 1730008799},
        {"EST5EDT", at(2024, 10, 27, 2, 0, 0), 1730012400},
        // Up to 1986 daylight time began on the last Sunday in April.
        {"EST5EDT", at(1986, 4, 6, 12, 0, 0), 513190800},
        {"EST5EDT", at(1986, 4, 27, 12, 0, 0), 515001600},
        {"EST5EDT", at(1987, 4, 5, 12, 0, 0), 544636800},
        // No daylight name, no daylight time, whatever the month.
        {"PST+8", at(2024, 7, 1, 8, 0, 0), 1719849600},
        {"CET-1CEST", at(2024, 7, 1, 18, 0, 0), 1719849600},
        // The ends of the 32-bit range.
        {"GMT0", at(2038, 1, 19, 3, 14, 7), 2147483647},
        {"GMT0", at(1901, 12, 13, 20, 45, 52), -2147483647 - 1},
    };
    for (const auto &c : cases) {
        TzScope scope(c.tz);
        EXPECT_EQ(timestamp_from_local(c.local), c.stamp) << text(c.local) << ' ' << (c.tz ? c.tz : "unset");
        dos::DateTime back;
        timestamp_to_local(c.stamp, back);
        EXPECT_EQ(text(back), text(c.local)) << c.stamp;
    }
}

TEST(TimeStamp, WideReadingTellsDatesPast2038)
{
    TzScope scope("GMT0");
    EXPECT_EQ(timestamp_from_local_wide(at(2107, 12, 31, 0, 0, 0)), int64_t(4354732800));
    EXPECT_EQ(timestamp_from_local(at(2038, 1, 19, 3, 14, 8)), -2147483647 - 1); // wraps as stored
}

TEST(TimeStamp, DaysAroundTheChangesAreNotTwentyFourHours)
{
    TzScope scope("EST5EDT");
    // The spring day loses an hour, the autumn day gains one.
    EXPECT_EQ(timestamp_from_local(at(2024, 4, 8, 0, 0, 0)) - timestamp_from_local(at(2024, 4, 7, 0, 0, 0)), 82800);
    EXPECT_EQ(timestamp_from_local(at(2024, 10, 28, 0, 0, 0)) - timestamp_from_local(at(2024, 10, 27, 0, 0, 0)), 90000);
}

TEST(TimeStamp, EveryLocalQuarterHourOfAYearRoundTripsButTheSkippedHour)
{
    TzScope scope("EST5EDT");
    int failures = 0;
    for (time_t local = 1704067200; local < 1735689600; local += 900) {
        struct tm f;
        gmtime_r(&local, &f); // the local wall-clock fields, counted as plain seconds
        dos::DateTime t = at(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
        if (t.month == 4 && t.day == 7 && t.hour == 2)
            continue; // the hour that does not exist
        dos::DateTime back;
        timestamp_to_local(timestamp_from_local(t), back);
        if (text(back) != text(t) && ++failures < 5)
            ADD_FAILURE() << text(t) << " came back as " << text(back);
    }
    EXPECT_EQ(failures, 0);
}

TEST(TimeStamp, ReadsTzAtEveryConversion)
{
    TzScope a("GMT0");
    int32_t gmt = timestamp_from_local(at(2024, 1, 1, 0, 0, 0));
    TzScope b("JST-9");
    int32_t jst = timestamp_from_local(at(2024, 1, 1, 0, 0, 0));
    EXPECT_EQ(gmt - jst, 9 * 3600);
}
