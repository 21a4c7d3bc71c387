/*
 * Checks the POSIX locale and clock code against the C library itself. For real locales, strftime
 * under setlocale is the yardstick for the names, the time text and the date line built from them.
 * Other tests force the fallback, through an unknown name or a locale factory that fails, and
 * expect POSIX texts. Several tests change process-wide state (the C locale, LC_ALL, LC_TIME, TZ)
 * and must undo it before the next one runs.
 */
#include "readout/readout.h"
#include "shell/posix/posix_locale.h"
#include "test_locale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>

namespace tindrel {
namespace {

using testing::Reading;

// What the C library itself prints for one reading under a locale.
struct Expected {
    std::string day, month, time;
};

Expected FromStrftime(const char* locale, const LocalDateTime& r)
{
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so after a failure the code
    // goes on under the old locale.
    EXPECT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " is not installed";
    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so December 1999 becomes 99 and 11.
    t.tm_year = r.year - 1900;
    t.tm_mon = r.month - 1;
    t.tm_mday = r.day;
    // strftime does not work out the weekday from the date, so it is set here; both encodings
    // count from Sunday as 0.
    t.tm_wday = int(r.dayOfWeek.c_encoding());
    t.tm_hour = r.hour;
    t.tm_min = r.minute;
    t.tm_sec = r.second;
    char a[128], b[128], x[128];
    std::strftime(a, sizeof a, "%A", &t);
    std::strftime(b, sizeof b, "%b", &t);
    std::strftime(x, sizeof x, "%X", &t);
    std::setlocale(LC_ALL, saved.c_str());
    return {a, b, x};
}

class RealLocales : public ::testing::TestWithParam<const char*> {};

TEST_P(RealLocales, DateLineFollowsTheLocaleAndNothingElseDoes)
{
    for (const LocalDateTime& r : {Reading(1999, 12, 31, 23, 59, 59), Reading(2000, 3, 15, 9, 5, 7)}) {
        const PosixLocale locale(GetParam());
        // After a fallback the comparisons below would only test POSIX names, so the test stops
        // here.
        ASSERT_FALSE(locale.fellBack());
        const Expected e = FromStrftime(GetParam(), r);
        const Readout got = ComputeReadout(r, locale);
        const Readout english = ComputeReadout(r, testing::EnglishLocale{});
        // The day carries no leading zero and two spaces stand on each side of the dash: in en_US
        // the second reading starts "Wednesday, Mar 15 2000  -  ".
        EXPECT_EQ(got.DateTimeLine, e.day + ", " + e.month + " " + std::to_string(r.day) + " " +
                                        std::to_string(r.year) + "  -  " + e.time);
        EXPECT_EQ(got.ModeHeading, english.ModeHeading);
        EXPECT_EQ(got.CountLine, english.CountLine);
        EXPECT_EQ(got.CompactTitle, english.CompactTitle);
    }
}

// These locales must be installed on the machine; a missing one fails its test rather than
// skipping it.
INSTANTIATE_TEST_SUITE_P(Installed, RealLocales,
                         ::testing::Values("en_US.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"));

TEST(PosixLocale, NamesOfALatin1LocaleComeOutAsUtf8)
{
    const PosixLocale german("de_DE.ISO-8859-1");
    ASSERT_FALSE(german.fellBack());
    // Latin-1 stores the umlaut as the single byte E4; C3 A4 is the same letter in UTF-8.
    EXPECT_EQ(german.ShortMonthName(3), "M\xC3\xA4r");
}

TEST(PosixLocale, AnUnknownLocaleFallsBackToPosix)
{
    const PosixLocale bogus("xx_NOWHERE.UTF-8");
    EXPECT_TRUE(bogus.fellBack());
    EXPECT_EQ(bogus.LongDayName(std::chrono::Friday), "Friday");
    EXPECT_EQ(bogus.ShortMonthName(12), "Dec");
    EXPECT_EQ(bogus.LongTimeText(23, 59, 59), "23:59:59");
}

// Memory so short that no locale object can be made, not even the POSIX one.
locale_t NoMemory(int, const char*, locale_t)
{
    // newlocale reports failure in the same way, with a null result and errno set.
    errno = ENOMEM;
    return static_cast<locale_t>(nullptr);
}

// Only the POSIX locale can be made.
locale_t OnlyPosix(int mask, const char* name, locale_t base)
{
    // Depends on PosixLocale asking for its fallback by the name "C"; a request for "POSIX" would
    // be refused.
    return std::string(name) == "C" ? newlocale(mask, name, base) : NoMemory(mask, name, base);
}

TEST(PosixLocale, WithoutALocaleObjectItStillSpeaksPosix)
{
    // With NoMemory there is no locale object at all; with OnlyPosix the German one is refused and
    // "C" succeeds. Both must give the same texts.
    for (const auto make : {&NoMemory, &OnlyPosix}) {
        const PosixLocale posix("de_DE.UTF-8", make);
        EXPECT_TRUE(posix.fellBack());
        // The first and last day and month catch a table that is off by one, and 0:05:09 shows
        // that each field is padded to two digits.
        EXPECT_EQ(posix.LongDayName(std::chrono::Sunday), "Sunday");
        EXPECT_EQ(posix.LongDayName(std::chrono::Saturday), "Saturday");
        EXPECT_EQ(posix.ShortMonthName(1), "Jan");
        EXPECT_EQ(posix.ShortMonthName(12), "Dec");
        EXPECT_EQ(posix.LongTimeText(0, 5, 9), "00:05:09");
        EXPECT_EQ(posix.LongTimeText(23, 59, 59), "23:59:59");
    }
}

class LocaleEnvironment : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the variables do not leak into later tests.
    void TearDown() override
    {
        unsetenv("LC_ALL");
        unsetenv("LC_TIME");
    }
};

TEST_F(LocaleEnvironment, LcAllOutranksLcTime)
{
    setenv("LC_TIME", "de_DE.UTF-8", 1);
    EXPECT_EQ(PosixLocale().LongDayName(std::chrono::Monday), "Montag");
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(PosixLocale().LongDayName(std::chrono::Monday), "Monday");
    // LC_TIME still names a German locale here, yet an LC_ALL that cannot be loaded leads to the
    // fallback, not on to LC_TIME.
    setenv("LC_ALL", "xx_BOGUS", 1);
    EXPECT_TRUE(PosixLocale().fellBack());
}

// bn_BD's long time ends in the zone's name, which must be the one in force: one of the two
// hemispheres always has summer time.
TEST(PosixLocale, ATimeThatNamesTheZoneNamesTheOneInForce)
{
    for (const char* zone : {"Europe/Berlin", "Australia/Sydney", "UTC"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed TZ.
        tzset();
        const std::time_t now = std::time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        char expected[16];
        std::strftime(expected, sizeof expected, " %Z", &local);
        // The call passes a time without a date, so the choice between summer and standard time
        // must come from today's date.
        const std::string text = PosixLocale("bn_BD.UTF-8").LongTimeText(9, 5, 7);
        EXPECT_TRUE(text.ends_with(expected)) << zone << ": " << text;
    }
    unsetenv("TZ");
    tzset();
}

TEST(PosixClock, ReadsTheLocalWallClockInWholeSeconds)
{
    // POSIX counts TZ offsets westward, hence the minus sign for a zone east of UTC.
    setenv("TZ", "UTC-5", 1);  // five hours east of UTC
    tzset();
    const std::time_t before = std::time(nullptr);
    const LocalDateTime r = ReadPosixLocalClock();
    const std::time_t after = std::time(nullptr);
    unsetenv("TZ");
    tzset();
    using namespace std::chrono;
    // Treats the local fields as if they were UTC, which leaves the result five hours ahead; the
    // next statement takes these off. Local 02:00 on the 2nd becomes 21:00 on the 1st.
    const sys_seconds local = sys_days{year{r.year} / month{unsigned(r.month)} / day{unsigned(r.day)}} +
                              hours{r.hour} + minutes{r.minute} + seconds{r.second};
    const auto utc = local - hours{5};
    // The reading was taken between the two time() calls, so it must lie within them, ends
    // included.
    EXPECT_GE(utc.time_since_epoch().count(), before);
    EXPECT_LE(utc.time_since_epoch().count(), after);
    // The weekday is worked out afresh from the date, so one that does not belong to the date
    // fails.
    EXPECT_EQ(r.dayOfWeek, weekday{sys_days{year{r.year} / month{unsigned(r.month)} / day{unsigned(r.day)}}});
}

} // namespace
} // namespace tindrel
