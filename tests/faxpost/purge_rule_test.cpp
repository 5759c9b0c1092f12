// The purge's age rule: a file's day start by the time-zone rule against the
// current time stamp less one day, compared in signed seconds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "faxpost/purge.h"

namespace {

uint16_t date_word(int year, int month, int day)
{
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// The time stamp of a local time WEST hours behind UTC (5 for EST, 4 for
// EDT), counted here from the calendar, not by the time-zone rule under test.
int32_t stamp(int year, int month, int day, int hour, int minute, int second, int west)
{
    // Days since 1970-01-01 of the proleptic Gregorian calendar.
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    return static_cast<int32_t>(days * 86400 + hour * 3600 + minute * 60 + second + west * 3600);
}

class PurgeRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (had_tz_)
            old_tz_ = tz;
        setenv("TZ", "EST5EDT", 1);
    }
    void TearDown() override
    {
        if (had_tz_)
            setenv("TZ", old_tz_.c_str(), 1);
        else
            unsetenv("TZ");
    }
    bool had_tz_ = false;
    std::string old_tz_;
};

TEST_F(PurgeRule, OrdinaryDays)
{
    const struct {
        uint16_t date;
        int32_t now;
        bool stale;
        const char *what;
    } cases[] = {
        {date_word(1995, 3, 5), stamp(1995, 3, 5, 23, 59, 59, 5), false, "today"},
        {date_word(1995, 3, 6), stamp(1995, 3, 5, 12, 0, 0, 5), false, "tomorrow"},
        {date_word(1995, 3, 4), stamp(1995, 3, 5, 0, 0, 0, 5), false, "yesterday, at midnight"},
        {date_word(1995, 3, 4), stamp(1995, 3, 5, 0, 0, 1, 5), true, "yesterday, one second on"},
        {date_word(1995, 3, 3), stamp(1995, 3, 5, 0, 0, 0, 5), true, "the day before yesterday"},
        {date_word(1980, 1, 1), stamp(1995, 3, 5, 0, 0, 0, 5), true, "the first DOS date"},
        {date_word(2037, 12, 31), stamp(2038, 1, 10, 0, 0, 0, 5), true, "inside the time stamp"},
        {date_word(2038, 3, 1), stamp(2038, 1, 18, 0, 0, 0, 5), false, "past 2038"},
        {date_word(2107, 12, 31), stamp(2038, 1, 18, 0, 0, 0, 5), false, "the last DOS date"},
        {date_word(2100, 1, 1), stamp(2038, 1, 18, 0, 0, 0, 5), false, "2100"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_stale(c.date, c.now), c.stale) << c.what;
}

// Around the changes of daylight-saving time a day is not 24 hours long.
TEST_F(PurgeRule, TwentyThreeAndTwentyFiveHourDays)
{
    // 1995-04-02, the first Sunday in April, has 23 hours: its files stay
    // until 01:00:00 the next day.
    EXPECT_FALSE(is_stale(date_word(1995, 4, 2), stamp(1995, 4, 3, 1, 0, 0, 4)));
    EXPECT_TRUE(is_stale(date_word(1995, 4, 2), stamp(1995, 4, 3, 1, 0, 1, 4)));
    // 1995-10-29, the last Sunday in October, has 25 hours: its own files go
    // from 23:00:01 that same day.
    EXPECT_FALSE(is_stale(date_word(1995, 10, 29), stamp(1995, 10, 29, 23, 0, 0, 5)));
    EXPECT_TRUE(is_stale(date_word(1995, 10, 29), stamp(1995, 10, 29, 23, 0, 1, 5)));
}

TEST_F(PurgeRule, NoTimeZoneIsTheEasternDefault)
{
    unsetenv("TZ");
    EXPECT_FALSE(is_stale(date_word(1995, 4, 2), stamp(1995, 4, 3, 1, 0, 0, 4)));
    EXPECT_TRUE(is_stale(date_word(1995, 4, 2), stamp(1995, 4, 3, 1, 0, 1, 4)));
}

} // namespace
