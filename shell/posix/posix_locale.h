// The clock and the LC_TIME locale of a POSIX system, for the Linux build.
#pragma once

#include "shell/platform.h"

#include <locale.h>

#include <string>

namespace tindrel {

LocalDateTime ReadPosixLocalClock();

class PosixLocale final : public LocaleServices {
public:
    // An empty name takes the user's LC_TIME from the environment (LC_ALL, LC_TIME, LANG).
    // A locale that cannot be loaded falls back to the POSIX locale.
    explicit PosixLocale(const char* name = "");
    ~PosixLocale() override;
    PosixLocale(const PosixLocale&) = delete;
    PosixLocale& operator=(const PosixLocale&) = delete;

    std::string LongDayName(std::chrono::weekday day) const override;
    std::string ShortMonthName(int month) const override;
    std::string LongTimeText(int hour, int minute, int second) const override;

    bool fellBack() const { return fellBack_; }

private:
    std::string Format(const char* format, const struct tm& when) const;

    locale_t locale_;
    bool fellBack_ = false;
    std::string codeset_;
};

} // namespace tindrel
