/*
 * Holds the count to and from 1 January 2000 to known readings, first as numbers and then as
 * finished texts. One table feeds DaysToTarget and ComputeCountFields, a second compares
 * everything ComputeReadout returns under English names. The calendar's awkward days go to
 * CheckReadoutOn, which works out the expected count from time points and so does not depend on
 * the tables.
 */
#include "readout/readout.h"
#include "readout_check.h"
#include "test_locale.h"

#include <gtest/gtest.h>

namespace tindrel {
namespace {

using testing::EnglishLocale;
using testing::Reading;

struct FieldsCase {
    LocalDateTime reading;
    // Whole days from the date to the target, whatever the time: 1 on December 31 1999, 0 on the
    // target day and negative after it.
    std::int32_t d;
    CountMode mode;
    std::int32_t days;
    // In a countdown these are 23 - h, 59 - m and 60 - s, so seconds run from 1 to 60 and nothing
    // is carried. Midnight on January 1 1999 gives 364 days 23:59:60, which is exactly 365 days.
    // After the target they are the clock's own values.
    int hours, minutes, seconds;
    // Equal to days before the target and its negative after it, as with 74 and -74 for March 15
    // 2000.
    std::int32_t titleDays;
};

class CountFieldsTest : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(CountFieldsTest, MatchesTable)
{
    const FieldsCase& c = GetParam();
    using namespace std::chrono;
    // Built from the same reading, so one row checks both functions against each other's input.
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
    // The texts stand in this order: date and time, heading, count, compact title.
    Readout expected;
};

class CompleteReadoutTest : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(CompleteReadoutTest, EveryTextExactly)
{
    EXPECT_EQ(ComputeReadout(GetParam().reading, EnglishLocale{}), GetParam().expected);
}

// The last row traced: July 5 1998 is 545 days ahead, so 544 days are shown, with 23 - 8 = 15
// hours, 59 - 3 = 56 minutes and 60 - 55 = 5 seconds.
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

// The days where a calendar or sign rule changes: the ends of a Windows clock's range, the
// century years that are and are not leap years, the Unix epoch, the target's neighbours
// and month ends. tests/proof/readout_sweep_test.cpp checks every day between the ends.
TEST(ReadoutSweep, DaysWhereARuleChanges)
{
    using namespace std::chrono;
    const testing::TerseLocale locale;
    const year_month_day days[] = {
        year{1601} / January / 1,  year{1601} / December / 31, year{1700} / February / 28,
        year{1700} / March / 1,    year{1899} / December / 31, year{1900} / February / 28,
        year{1900} / March / 1,    year{1969} / December / 31, year{1970} / January / 1,
        year{1996} / February / 29, year{1999} / January / 31, year{1999} / February / 28,
        year{1999} / March / 1,    year{1999} / December / 30, year{1999} / December / 31,
        year{2000} / January / 1,  year{2000} / January / 2,   year{2000} / February / 29,
        year{2000} / March / 1,    year{2000} / December / 31, year{2001} / January / 1,
        year{2038} / January / 19, year{2100} / February / 28, year{2100} / March / 1,
        year{2400} / February / 29, year{9999} / December / 31,
    };
    for (const year_month_day& day : days) {
        // Catches a slip in the list: sys_days would silently turn February 29 1900 into March 1.
        ASSERT_TRUE(day.ok());
        // The returned number can be dropped, as each wrong reading has already been added as a
        // failure.
        testing::CheckReadoutOn(sys_days{day}, locale);
    }
}

TEST(DaysToTarget, TimeOfDayNeverChangesIt)
{
    // June 30 1999 is 185 days ahead, and both readings give 184. At midnight the full day left
    // over is expressed as 23:59:60, so it does not tip the count to 185.
    const CountFields morning = ComputeCountFields(Reading(1999, 6, 30, 0, 0, 0));
    const CountFields night = ComputeCountFields(Reading(1999, 6, 30, 23, 59, 59));
    EXPECT_EQ(morning.days, night.days);
}

} // namespace
} // namespace tindrel
