/*
 * Reads the wall clock and the user default locale's names and time text from Windows, and passes
 * the texts through Narrow. Day and month names share one lookup by locale constant, while the
 * time is formatted by the system from a filled-in SYSTEMTIME. When either locale call returns 0,
 * FailWithLastError is given that call's name.
 */
#include "shell/win32/win32_locale.h"

#include "shell/win32/fail.h"
#include "shell/win32/text.h"

#include <windows.h>

namespace tindrel::win32 {

namespace {

std::string LocaleText(LCTYPE type)
{
    wchar_t text[LOCALE_NAME_MAX_LENGTH * 4];
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text,
                                  static_cast<int>(std::size(text)));
    if (n == 0)
        FailWithLastError(L"GetLocaleInfoEx");
    // n counts the terminating null, so a three-letter name gives n = 4 and the view takes 3.
    return Narrow(std::wstring_view(text, static_cast<size_t>(n - 1)));
}

} // namespace

LocalDateTime ReadWin32LocalClock()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, std::chrono::weekday{now.wDayOfWeek},
            now.wHour, now.wMinute, now.wSecond};
}

std::string Win32Locale::LongDayName(std::chrono::weekday day) const
{
    // Windows numbers the days from Monday: LOCALE_SDAYNAME1 is Monday, 7 is Sunday.
    const unsigned fromMonday = (day.c_encoding() + 6) % 7;
    // Sunday encodes as 0, so (0 + 6) % 7 = 6 picks LOCALE_SDAYNAME7.
    return LocaleText(LOCALE_SDAYNAME1 + fromMonday);
}

std::string Win32Locale::ShortMonthName(int month) const
{
    return LocaleText(LOCALE_SABBREVMONTHNAME1 + static_cast<LCTYPE>(month - 1));
}

std::string Win32Locale::LongTimeText(int hour, int minute, int second) const
{
    SYSTEMTIME when{};
    // A fixed, valid date; only the time is formatted.
    when.wYear = 2000;
    when.wMonth = 1;
    when.wDay = 1;
    when.wHour = static_cast<WORD>(hour);
    when.wMinute = static_cast<WORD>(minute);
    when.wSecond = static_cast<WORD>(second);
    wchar_t text[128];
    const int n = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &when, nullptr, text,
                                  static_cast<int>(std::size(text)));
    if (n == 0)
        FailWithLastError(L"GetTimeFormatEx");
    return Narrow(std::wstring_view(text, static_cast<size_t>(n - 1)));
}

} // namespace tindrel::win32
