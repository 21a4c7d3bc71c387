// A pinned locale: English names and a 12-hour long time such as "11:59:59 PM".
#pragma once

#include "shell/platform.h"

#include <array>
#include <cstdio>
#include <string>

namespace tindrel::testing {

class EnglishLocale : public LocaleServices {
public:
    std::string LongDayName(std::chrono::weekday day) const override
    {
        static constexpr std::array names{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
        return names.at(day.c_encoding());
    }
    std::string ShortMonthName(int month) const override
    {
        static constexpr std::array names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        return names.at(static_cast<size_t>(month - 1));
    }
    std::string LongTimeText(int hour, int minute, int second) const override
    {
        const int h12 = hour % 12 == 0 ? 12 : hour % 12;
        char text[32];
        std::snprintf(text, sizeof text, "%d:%02d:%02d %s", h12, minute, second,
                      hour < 12 ? "AM" : "PM");
        return text;
    }
};

// A reading from a calendar date, with the weekday filled in from the calendar.
inline LocalDateTime Reading(int y, int mo, int d, int h, int mi, int s)
{
    using namespace std::chrono;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                              day{static_cast<unsigned>(d)}};
    return {y, mo, d, weekday{sys_days{date}}, h, mi, s};
}

} // namespace tindrel::testing
