// The user's locale through GetLocaleInfoEx / GetTimeFormatEx, under an en-US user locale.
#include "readout/readout.h"
#include "shell/win32/win32_locale.h"
#include "test_locale.h"

#include <gtest/gtest.h>

namespace tindrel::win32 {
namespace {

using testing::Reading;

TEST(Win32Locale, DayNamesFollowTheWeekFromSunday)
{
    // Windows counts its day names from Monday; every weekday must land on its own name.
    const Win32Locale locale;
    const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                           "Thursday", "Friday", "Saturday"};
    for (unsigned d = 0; d < 7; ++d)
        EXPECT_EQ(locale.LongDayName(std::chrono::weekday{d}), names[d]) << d;
}

TEST(Win32Locale, MonthNamesAreAbbreviated)
{
    const Win32Locale locale;
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(locale.ShortMonthName(m), names[m - 1]) << m;
}

TEST(Win32Locale, LongTimeUsesTheTwelveHourFormat)
{
    const Win32Locale locale;
    struct Case {
        int h, m, s;
        const char* text;
    };
    for (const Case& c : {Case{9, 5, 7, "9:05:07 AM"}, Case{0, 0, 0, "12:00:00 AM"},
                          Case{12, 0, 0, "12:00:00 PM"}, Case{23, 59, 59, "11:59:59 PM"}})
        EXPECT_EQ(locale.LongTimeText(c.h, c.m, c.s), c.text);
}

TEST(Win32Locale, CompleteReadouts)
{
    const Win32Locale locale;
    struct Case {
        LocalDateTime reading;
        const char* line;
    };
    for (const Case& c : {
             Case{Reading(1999, 12, 31, 23, 59, 59), "Friday, Dec 31 1999  -  11:59:59 PM"},
             Case{Reading(2000, 1, 1, 0, 0, 0), "Saturday, Jan 1 2000  -  12:00:00 AM"},
             Case{Reading(2000, 3, 15, 9, 5, 7), "Wednesday, Mar 15 2000  -  9:05:07 AM"},
         })
        EXPECT_EQ(ComputeReadout(c.reading, locale).DateTimeLine, c.line);
}

TEST(Win32Clock, ReadingIsAValidLocalTime)
{
    // The weekday must agree with the date it came with.
    const LocalDateTime now = ReadWin32LocalClock();
    const std::chrono::year_month_day date{std::chrono::year{now.year},
                                           std::chrono::month{static_cast<unsigned>(now.month)},
                                           std::chrono::day{static_cast<unsigned>(now.day)}};
    ASSERT_TRUE(date.ok());
    const std::chrono::weekday expected{std::chrono::sys_days{date}};
    // A reading taken across midnight may disagree by one day; read again then.
    const LocalDateTime again = ReadWin32LocalClock();
    EXPECT_TRUE(now.dayOfWeek == expected || again.day != now.day);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    EXPECT_LE(now.second, 59);
}

} // namespace
} // namespace tindrel::win32
