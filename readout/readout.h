// Turns one reading of the local clock into every text the clock shows.
#pragma once

#include "shell/platform.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace tindrel {

inline constexpr std::chrono::year_month_day TargetDate{
    std::chrono::year{2000}, std::chrono::January, std::chrono::day{1}};

enum class CountMode { Countdown, Elapsed };

struct Readout {
    std::string DateTimeLine;
    std::string ModeHeading;
    std::string CountLine;
    std::string CompactTitle;

    friend bool operator==(const Readout&, const Readout&) = default;
};

// The numbers behind the count line and the compact title.
struct CountFields {
    CountMode mode;
    std::int32_t days;
    int hours;
    int minutes;
    int seconds;
    std::int32_t titleDays;
};

CountMode ModeOf(const LocalDateTime& reading);

// Midnights from the given date to TargetDate: positive before it, 0 on it, negative after.
std::int32_t DaysToTarget(std::chrono::year_month_day date);

CountFields ComputeCountFields(const LocalDateTime& reading);

// The count line for the given fields: "Days: 74   Hours: 9   Minutes: 5   Seconds: 7".
std::string CountLineOf(const CountFields& fields);

Readout ComputeReadout(const LocalDateTime& reading, const LocaleServices& locale);

} // namespace tindrel
