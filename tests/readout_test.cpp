/*
 * Checks the countdown to the year 2000 and the count after it, from a given clock reading to the
 * finished texts, without touching a real clock. Tables fix the numbers and the exact texts for
 * chosen readings. A sweep then takes the first and last second of each day from 1601 to 9999,
 * reads the numbers back out of the texts and compares them with a difference of std::chrono time
 * points, so the two sides reach their results by separate routes.
 */
#include "readout/readout.h"
#include "test_locale.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tindrel {
namespace {

using testing::EnglishLocale;
using testing::Reading;

// One reading with its expected numbers. The day difference d is positive before the target and
// negative after it; days is what the count line shows, titleDays what the compact title shows,
// and they differ in sign after the target.
struct FieldsCase {
    LocalDateTime reading;
    std::int32_t d;
    CountMode mode;
    std::int32_t days;
    int hours, minutes, seconds;
    std::int32_t titleDays;
};

class CountFieldsTest : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(CountFieldsTest, MatchesTable)
{
    const FieldsCase& c = GetParam();
    using namespace std::chrono;
    // DaysToTarget takes a date alone, so the time of day is left out here and enters only through
    // ComputeCountFields.
    const year_month_day date{year{c.reading.year}, month{unsigned(c.reading.month)},
                              day{unsigned(c.reading.day)}};
    EXPECT_EQ(DaysToTarget(date), c.d);
    const CountFields f = ComputeCountFields(c.reading);
    EXPECT_EQ(f.mode, c.mode);
    EXPECT_EQ(f.days, c.days);
    EXPECT_EQ(f.hours, c.hours);
    EXPECT_EQ(f.minutes, c.minutes);
    EXPECT_EQ(f.seconds, c.seconds);
    EXPECT_EQ(f.titleDays, c.titleDays);
}

constexpr auto Down = CountMode::Countdown;
constexpr auto Up = CountMode::Elapsed;

// Before the target the fields are d - 1, 23 - hour, 59 - minute and 60 - second: 14:30:05 with d
// = 535 gives 534 days, 9, 29 and 55. Seconds therefore run from 60 down to 1, and a full minute
// shows as 60 without a carry. From the target on, the time of day is used as it is, days is -d
// and titleDays keeps the minus.
INSTANTIATE_TEST_SUITE_P(Readings, CountFieldsTest, ::testing::Values(
    FieldsCase{Reading(1998, 7, 15, 14, 30, 5), 535, Down, 534, 9, 29, 55, 534},
    FieldsCase{Reading(1999, 1, 1, 0, 0, 0), 365, Down, 364, 23, 59, 60, 364},
    FieldsCase{Reading(1999, 12, 31, 0, 0, 0), 1, Down, 0, 23, 59, 60, 0},
    FieldsCase{Reading(1999, 12, 31, 12, 0, 0), 1, Down, 0, 11, 59, 60, 0},
    FieldsCase{Reading(1999, 12, 31, 23, 59, 59), 1, Down, 0, 0, 0, 1, 0},
    FieldsCase{Reading(2000, 1, 1, 0, 0, 0), 0, Up, 0, 0, 0, 0, 0},
    FieldsCase{Reading(2000, 1, 1, 23, 59, 59), 0, Up, 0, 23, 59, 59, 0},
    FieldsCase{Reading(2000, 1, 2, 0, 0, 0), -1, Up, 1, 0, 0, 0, -1},
    FieldsCase{Reading(2000, 3, 15, 9, 5, 7), -74, Up, 74, 9, 5, 7, -74},
    FieldsCase{Reading(2000, 12, 31, 18, 0, 0), -365, Up, 365, 18, 0, 0, -365},
    FieldsCase{Reading(1980, 1, 1, 0, 0, 0), 7305, Down, 7304, 23, 59, 60, 7304},
    // The ends of a Windows clock's range.
    FieldsCase{Reading(1601, 1, 1, 0, 0, 0), 145731, Down, 145730, 23, 59, 60, 145730},
    FieldsCase{Reading(9999, 12, 31, 23, 59, 59), -2921939, Up, 2921939, 23, 59, 59, -2921939}));

struct ReadoutCase {
    LocalDateTime reading;
    Readout expected;
};

class CompleteReadoutTest : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(CompleteReadoutTest, EveryTextExactly)
{
    EXPECT_EQ(ComputeReadout(GetParam().reading, EnglishLocale{}), GetParam().expected);
}

// The title keeps its sign where the line drops it: 74 days after the target, the line says 74 and
// the title D:-74.
INSTANTIATE_TEST_SUITE_P(Readings, CompleteReadoutTest, ::testing::Values(
    ReadoutCase{Reading(1999, 12, 31, 23, 59, 59),
                {"Friday, Dec 31 1999  -  11:59:59 PM", "Time left till Year 2000:",
                 "Days: 0   Hours: 0   Minutes: 0   Seconds: 1", "D:0  H:0  M:0  S:1"}},
    ReadoutCase{Reading(2000, 1, 1, 0, 0, 0),
                {"Saturday, Jan 1 2000  -  12:00:00 AM", "Time Since Year 2000 Passed:",
                 "Days: 0   Hours: 0   Minutes: 0   Seconds: 0", "D:0  H:0  M:0  S:0"}},
    ReadoutCase{Reading(2000, 3, 15, 9, 5, 7),
                {"Wednesday, Mar 15 2000  -  9:05:07 AM", "Time Since Year 2000 Passed:",
                 "Days: 74   Hours: 9   Minutes: 5   Seconds: 7", "D:-74  H:9  M:5  S:7"}},
    // Numbers are never filled to a width.
    ReadoutCase{Reading(1998, 7, 5, 8, 3, 55),
                {"Sunday, Jul 5 1998  -  8:03:55 AM", "Time left till Year 2000:",
                 "Days: 544   Hours: 15   Minutes: 56   Seconds: 5", "D:544  H:15  M:56  S:5"}}));

// Cheap names, so that the sweep below spends its time in the readout itself.
class TerseLocale : public LocaleServices {
public:
    // Fixed names do no harm in the sweep, which looks only at the heading, the count line and the
    // compact title.
    std::string LongDayName(std::chrono::weekday) const override { return "d"; }
    std::string ShortMonthName(int) const override { return "m"; }
    std::string LongTimeText(int, int, int) const override { return "t"; }
};

// A field that sscanf doesn't reach keeps its start value. In the first four, -1 can't pass for a
// real count; titleDays may rightly be negative, so there the number of matched fields has to
// tell.
struct ParsedCount {
    long long days = -1, hours = -1, minutes = -1, seconds = -1, titleDays = 0;
};

// Reads the numbers back from both texts and checks that their hours, minutes and seconds agree.
// Spaces in a sscanf format match any amount of white space, so the exact spacing is left to
// CompleteReadoutTest.
ParsedCount Parse(const Readout& r)
{
    ParsedCount p;
    long long th = -1, tm = -1, ts = -1;
    const int n1 = std::sscanf(r.CountLine.c_str(), "Days: %lld   Hours: %lld   Minutes: %lld   Seconds: %lld",
                               &p.days, &p.hours, &p.minutes, &p.seconds);
    const int n2 = std::sscanf(r.CompactTitle.c_str(), "D:%lld  H:%lld  M:%lld  S:%lld",
                               &p.titleDays, &th, &tm, &ts);
    EXPECT_EQ(n1, 4) << r.CountLine;
    EXPECT_EQ(n2, 4) << r.CompactTitle;
    EXPECT_EQ(th, p.hours);
    EXPECT_EQ(tm, p.minutes);
    EXPECT_EQ(ts, p.seconds);
    return p;
}

// Every day a Windows clock can show, at the first and the last second of the day, against
// the seconds to or since the target computed from time points.
TEST(ReadoutSweep, EveryDayFrom1601To9999)
{
    using namespace std::chrono;
    const TerseLocale locale;
    const sys_seconds target = sys_days{TargetDate};
    const sys_days first = year{1601} / January / 1;
    const sys_days last = year{9999} / December / 31;
    int failures = 0;
    // The limit keeps a general error from flooding the log. It is tested once a day, and a day
    // can add two failures, so at most 11 are reported.
    for (sys_days day = first; day <= last && failures < 10; day += days{1}) {
        const year_month_day ymd{day};
        for (const int secondOfDay : {0, 86399}) {
            // 86399 becomes 23:59:59.
            const int h = secondOfDay / 3600, m = secondOfDay / 60 % 60, s = secondOfDay % 60;
            const LocalDateTime reading{int(ymd.year()), int(unsigned(ymd.month())),
                                        int(unsigned(ymd.day())), weekday{day}, h, m, s};
            const sys_seconds when = day + seconds{secondOfDay};
            const Readout r = ComputeReadout(reading, locale);
            const ParsedCount p = Parse(r);
            const long long fromFields = p.days * 86400 + p.hours * 3600 + p.minutes * 60 + p.seconds;
            const bool ok = [&] {
                if (when < target) {
                    // The fields must add up to the true distance even with 60 in the seconds: at
                    // midnight on 31 December 1999, 23 * 3600 + 59 * 60 + 60 = 86400, exactly one
                    // day. The last second before the target gives 1, so the sum never reaches 0
                    // here.
                    return r.ModeHeading == "Time left till Year 2000:" &&
                           fromFields == (target - when).count() && fromFields > 0 &&
                           p.titleDays == p.days;
                }
                const long long since = (when - target).count();
                return r.ModeHeading == "Time Since Year 2000 Passed:" &&
                       p.days == since / 86400 && p.hours == since / 3600 % 24 &&
                       p.minutes == since / 60 % 60 && p.seconds == since % 60 &&
                       p.titleDays == -p.days;
            }();
            if (!ok) {
                ++failures;
                ADD_FAILURE() << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-"
                              << unsigned(ymd.day()) << " " << secondOfDay << "s: "
                              << r.CountLine << " | " << r.CompactTitle;
            }
        }
    }
}

// The day count steps at midnight only: with d = 185 on this date, both readings show 184 days.
TEST(DaysToTarget, TimeOfDayNeverChangesIt)
{
    const CountFields morning = ComputeCountFields(Reading(1999, 6, 30, 0, 0, 0));
    const CountFields night = ComputeCountFields(Reading(1999, 6, 30, 23, 59, 59));
    EXPECT_EQ(morning.days, night.days);
}

} // namespace
} // namespace tindrel
