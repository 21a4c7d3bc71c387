// The clock and the LC_TIME locale of a POSIX system, for the Linux build.
#pragma once

#include "shell/platform.h"

#include <locale.h>

#include <string>

namespace tindrel {

LocalDateTime ReadPosixLocalClock();

class PosixLocale final : public LocaleServices {
public:
    using NewLocale = locale_t (*)(int mask, const char* name, locale_t base);

    // An empty name takes the user's LC_TIME from the environment (LC_ALL, LC_TIME, LANG).
    // A locale that cannot be loaded falls back to the POSIX locale, whose texts are fixed
    // and need no locale object when even that cannot be made (memory exhausted).
    // `make` stands in for newlocale, so that its failures can be tried.
    explicit PosixLocale(const char* name = "", NewLocale make = &newlocale);
    ~PosixLocale() override;
    PosixLocale(const PosixLocale&) = delete;
    PosixLocale& operator=(const PosixLocale&) = delete;

    std::string LongDayName(std::chrono::weekday day) const override;
    std::string ShortMonthName(int month) const override;
    std::string LongTimeText(int hour, int minute, int second) const override;

    bool fellBack() const { return fellBack_; }

private:
    std::string Format(const char* format, const struct tm& when) const;

    locale_t locale_ = static_cast<locale_t>(nullptr);
    bool fellBack_ = false;
    std::string codeset_;
};

} // namespace tindrel
