// The clock and the user's locale of a Windows system.
#pragma once

#include "shell/platform.h"

namespace tindrel::win32 {

LocalDateTime ReadWin32LocalClock();

// Names and times of the user default locale, as the system formats them.
class Win32Locale final : public LocaleServices {
public:
    std::string LongDayName(std::chrono::weekday day) const override;
    std::string ShortMonthName(int month) const override;  // 1..12
    std::string LongTimeText(int hour, int minute, int second) const override;
};

} // namespace tindrel::win32
