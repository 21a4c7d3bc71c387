/*
 * Turns a clock reading into display texts in two stages: ComputeCountFields does the arithmetic,
 * then the text functions format its numbers. ComputeReadout joins both and takes only the date
 * line's names and time from the locale. No state is kept between calls.
 */
#include "readout/readout.h"

#include <cstdlib>

namespace tindrel {

namespace {

std::string DateLine(const LocalDateTime& r, const LocaleServices& locale)
{
    std::string line = locale.LongDayName(r.dayOfWeek);
    line += ", ";
    line += locale.ShortMonthName(r.month);
    line += ' ';
    line += std::to_string(r.day);
    line += ' ';
    line += std::to_string(r.year);
    line += "  -  ";
    line += locale.LongTimeText(r.hour, r.minute, r.second);
    return line;
}

} // namespace

CountMode ModeOf(const LocalDateTime& reading)
{
    // The year alone decides, which works because TargetDate is a 1 January; the two must change
    // together.
    return reading.year < 2000 ? CountMode::Countdown : CountMode::Elapsed;
}

std::int32_t DaysToTarget(std::chrono::year_month_day date)
{
    // sys_days counts days serially, so month lengths and leap years are taken care of.
    const auto days = std::chrono::sys_days{TargetDate} - std::chrono::sys_days{date};
    return static_cast<std::int32_t>(days.count());
}

CountFields ComputeCountFields(const LocalDateTime& r)
{
    const std::int32_t d = DaysToTarget(std::chrono::year{r.year} /
                                        std::chrono::month{static_cast<unsigned>(r.month)} /
                                        std::chrono::day{static_cast<unsigned>(r.day)});
    // The rest of today is counted in hours, minutes and seconds, hence d - 1: 1999-10-18 14:54:53
    // has d = 75 and gives 74 days, 9 hours, 5 minutes, 7 seconds.
    if (ModeOf(r) == CountMode::Countdown) {
        // Seconds run 60..1 rather than 59..0, so the fields add up to the exact time
        // left and the last second of 1999 still shows one.
        return {CountMode::Countdown, d - 1, 23 - r.hour, 59 - r.minute, 60 - r.second, d - 1};
    }
    // d is zero or negative here; the title keeps its sign, so 2000-01-03 gives days 2 and
    // titleDays -2.
    return {CountMode::Elapsed, std::abs(d), r.hour, r.minute, r.second, d};
}

std::string CountLineOf(const CountFields& f)
{
    return "Days: " + std::to_string(f.days) + "   Hours: " + std::to_string(f.hours) +
           "   Minutes: " + std::to_string(f.minutes) + "   Seconds: " + std::to_string(f.seconds);
}

Readout ComputeReadout(const LocalDateTime& reading, const LocaleServices& locale)
{
    const CountFields f = ComputeCountFields(reading);
    Readout out;
    out.DateTimeLine = DateLine(reading, locale);
    out.ModeHeading = f.mode == CountMode::Countdown ? "Time left till Year 2000:"
                                                     : "Time Since Year 2000 Passed:";
    out.CountLine = CountLineOf(f);
    out.CompactTitle = "D:" + std::to_string(f.titleDays) + "  H:" + std::to_string(f.hours) +
                       "  M:" + std::to_string(f.minutes) + "  S:" + std::to_string(f.seconds);
    return out;
}

} // namespace tindrel
