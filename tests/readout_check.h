// One reading of the readout checked against the seconds to or since the target, computed
// from time points: shared by the boundary days in core_tests and the every-day sweep.
#pragma once

#include "readout/readout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace tindrel::testing {

// Cheap names, so that a sweep spends its time in the readout itself.
class TerseLocale : public LocaleServices {
public:
    std::string LongDayName(std::chrono::weekday) const override { return "d"; }
    std::string ShortMonthName(int) const override { return "m"; }
    std::string LongTimeText(int, int, int) const override { return "t"; }
};

struct ParsedCount {
    long long days = -1, hours = -1, minutes = -1, seconds = -1, titleDays = 0;
};

inline ParsedCount Parse(const Readout& r)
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

// Checks DAY at its first and last second; adds a failure for each that is wrong and
// returns how many were.
inline int CheckReadoutOn(std::chrono::sys_days day, const LocaleServices& locale)
{
    using namespace std::chrono;
    const sys_seconds target = sys_days{TargetDate};
    const year_month_day ymd{day};
    int failures = 0;
    for (const int secondOfDay : {0, 86399}) {
        const int h = secondOfDay / 3600, m = secondOfDay / 60 % 60, s = secondOfDay % 60;
        const LocalDateTime reading{int(ymd.year()), int(unsigned(ymd.month())),
                                    int(unsigned(ymd.day())), weekday{day}, h, m, s};
        const sys_seconds when = day + seconds{secondOfDay};
        const Readout r = ComputeReadout(reading, locale);
        const ParsedCount p = Parse(r);
        const long long fromFields = p.days * 86400 + p.hours * 3600 + p.minutes * 60 + p.seconds;
        const bool ok = [&] {
            if (when < target) {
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
    return failures;
}

} // namespace tindrel::testing
