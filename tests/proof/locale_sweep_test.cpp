// Every locale installed on this machine gives a complete readout: the locale's names
// and time text are present and valid UTF-8, and nothing else in the readout changes.
#include "readout/readout.h"
#include "shell/posix/posix_locale.h"
#include "test_locale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tindrel {
namespace {

using testing::Reading;

std::vector<std::string> InstalledLocales()
{
    std::vector<std::string> names;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("locale -a", "r"), pclose);
    if (!pipe)
        return names;
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// A text the label shows on one line: no line breaks or other control characters, and
// no replacement character left by a failed conversion from the locale's character set.
bool IsCleanLabelText(const std::string& s)
{
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return s.find("\xEF\xBF\xBD") == std::string::npos;
}

// Every month once, so every month name is read; the days give every weekday, and the
// times cover morning and afternoon, second 0 and second 59, before and after 2000.
const std::vector<LocalDateTime>& Readings()
{
    static const std::vector<LocalDateTime> readings{
        Reading(1999, 1, 3, 0, 0, 0),    Reading(1999, 2, 8, 9, 5, 7),
        Reading(1999, 3, 16, 12, 0, 0),  Reading(1999, 4, 21, 13, 30, 59),
        Reading(1999, 5, 27, 23, 59, 59), Reading(1999, 6, 5, 6, 7, 8),
        Reading(1999, 12, 31, 23, 59, 59), Reading(2000, 1, 1, 0, 0, 0),
        Reading(2000, 7, 4, 11, 59, 59), Reading(2000, 8, 16, 21, 5, 7),
        Reading(2000, 9, 21, 17, 45, 0), Reading(2000, 10, 27, 4, 4, 4),
        Reading(2000, 11, 4, 22, 22, 22), Reading(2026, 12, 15, 15, 16, 17)};
    return readings;
}

TEST(LocaleSweep, EveryInstalledLocaleGivesACompleteReadout)
{
    const std::vector<std::string> locales = InstalledLocales();
    // locales-all puts several hundred here; a bare C library has C and POSIX only.
    ASSERT_GE(locales.size(), 2u) << "locale -a listed nothing";

    testing::EnglishLocale english;
    std::vector<Readout> expected;
    for (const LocalDateTime& r : Readings())
        expected.push_back(ComputeReadout(r, english));

    size_t checked = 0;
    for (const std::string& name : locales) {
        SCOPED_TRACE("locale " + name);
        const PosixLocale locale(name.c_str());
        EXPECT_FALSE(locale.fellBack()) << "listed but cannot be loaded";
        for (size_t i = 0; i < Readings().size(); ++i) {
            const LocalDateTime& r = Readings()[i];
            const std::string day = locale.LongDayName(r.dayOfWeek);
            const std::string month = locale.ShortMonthName(r.month);
            const std::string time = locale.LongTimeText(r.hour, r.minute, r.second);
            for (const std::string* text : {&day, &month, &time}) {
                EXPECT_FALSE(text->empty()) << "reading " << i;
                EXPECT_TRUE(IsValidUtf8(*text)) << "reading " << i << ": " << *text;
                EXPECT_TRUE(IsCleanLabelText(*text)) << "reading " << i << ": " << *text;
            }
            const Readout got = ComputeReadout(r, locale);
            EXPECT_EQ(got.DateTimeLine, day + ", " + month + " " + std::to_string(r.day) + " " +
                                            std::to_string(r.year) + "  -  " + time);
            EXPECT_EQ(got.ModeHeading, expected[i].ModeHeading);
            EXPECT_EQ(got.CountLine, expected[i].CountLine);
            EXPECT_EQ(got.CompactTitle, expected[i].CompactTitle);
            ++checked;
        }
        if (HasFailure())
            break;  // one broken locale says enough; the trace names it
    }
    RecordProperty("locales", static_cast<int>(locales.size()));
    RecordProperty("readouts", static_cast<int>(checked));
}

} // namespace
} // namespace tindrel
