#include "shell/posix/posix_locale.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace tindrel {

LocalDateTime ReadPosixLocalClock()
{
    // clock_gettime, not time(): time() reads a coarse clock that still gives the old
    // second for a few milliseconds after a new one has begun, when the ticks come.
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    const std::time_t now = ts.tv_sec;
    // localtime_r loads the zone once per process; tzset looks again, so a replaced
    // /etc/localtime shows at the next reading (one stat; an unchanged file is not reread).
    tzset();
    struct tm t {};
    localtime_r(&now, &t);
    LocalDateTime r;
    r.year = t.tm_year + 1900;
    r.month = t.tm_mon + 1;
    r.day = t.tm_mday;
    r.dayOfWeek = std::chrono::weekday{static_cast<unsigned>(t.tm_wday)};
    r.hour = t.tm_hour;
    // A leap second reads as 60; the clock has no room for it.
    r.minute = t.tm_min;
    r.second = t.tm_sec > 59 ? 59 : t.tm_sec;
    return r;
}

namespace {

bool IsUtf8(const std::string& codeset)
{
    return codeset == "UTF-8" || codeset == "utf-8" || codeset == "utf8" || codeset == "UTF8";
}

// Re-encodes a text from the locale's character set. Bytes that do not convert are
// replaced so that the result is always valid UTF-8.
std::string ToUtf8(const std::string& text, const std::string& codeset)
{
    if (text.empty() || IsUtf8(codeset))
        return text;
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        cd = iconv_open("UTF-8", "ISO-8859-1");
    std::string out;
    std::vector<char> in(text.begin(), text.end());
    char* src = in.data();
    size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++src;
            --srcLeft;
        }
    }
    iconv_close(cd);
    return out;
}

// The locale that decides LC_TIME, by the usual order of precedence.
std::string TimeLocaleFromEnvironment()
{
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

// The POSIX locale's texts, for when not even its locale object can be made.
constexpr const char* kPosixDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kPosixMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

PosixLocale::PosixLocale(const char* name, NewLocale make)
{
    const std::string resolved = *name != '\0' ? name : TimeLocaleFromEnvironment();
    // LC_CTYPE from the same locale, so that its codeset is the one the names are in.
    locale_ = make(LC_TIME_MASK | LC_CTYPE_MASK, resolved.c_str(), static_cast<locale_t>(nullptr));
    if (locale_ == static_cast<locale_t>(nullptr)) {
        fellBack_ = true;
        locale_ = make(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }
    if (locale_ != static_cast<locale_t>(nullptr))
        codeset_ = nl_langinfo_l(CODESET, locale_);
}

PosixLocale::~PosixLocale()
{
    if (locale_ != static_cast<locale_t>(nullptr))
        freelocale(locale_);
}

std::string PosixLocale::Format(const char* format, const struct tm& when) const
{
    if (locale_ == static_cast<locale_t>(nullptr)) {
        // What strftime gives in the POSIX locale, for the three formats the clock uses.
        const std::string f = format;
        if (f == "%A")
            return kPosixDays[when.tm_wday];
        if (f == "%b")
            return kPosixMonths[when.tm_mon];
        char hms[16];
        std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", when.tm_hour, when.tm_min, when.tm_sec);
        return hms;
    }
    char buffer[256];
    const size_t n = strftime_l(buffer, sizeof buffer, format, &when, locale_);
    return ToUtf8(std::string(buffer, n), codeset_);
}

std::string PosixLocale::LongDayName(std::chrono::weekday day) const
{
    struct tm t {};
    t.tm_wday = static_cast<int>(day.c_encoding());
    return Format("%A", t);
}

std::string PosixLocale::ShortMonthName(int month) const
{
    struct tm t {};
    t.tm_mon = month - 1;
    return Format("%b", t);
}

std::string PosixLocale::LongTimeText(int hour, int minute, int second) const
{
    // Some locales' time format names the zone: take it, and whether summer time is in
    // force, from the local clock now, which is what every reading is.
    const std::time_t now = std::time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return Format("%X", t);
}

} // namespace tindrel
