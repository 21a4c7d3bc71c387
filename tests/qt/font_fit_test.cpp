// The labels were sized for "MS Sans Serif" 8.25 pt. Whatever face the window really uses,
// the clock's lines must stay on one line of their labels for every reading the clock can
// show this century, and each fixed text must fit its label.
#include "readout/readout.h"
#include "shell/posix/posix_locale.h"
#include "shell/program_windows.h"
#include "shell/qt/windows/fonts.h"
#include "shell/qt/platform/qt_platform.h"
#include "test_locale.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>

namespace tindrel {
namespace {

using namespace std::chrono;

LocalDateTime At(sys_days day, int secondOfDay)
{
    const year_month_day date{day};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), weekday{day},
            secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60};
}

// The widest text that `line` gives, over every date from 1900 to 2099 at midnight and then
// over every second of the widest date: the date and the time of day fill separate fields.
QString WidestLine(const QFontMetrics& metrics, const std::function<std::string(const LocalDateTime&)>& line)
{
    const sys_days first{year{1900} / January / 1};
    const sys_days last{year{2099} / December / 31};
    int widest = -1;
    sys_days widestDay = first;
    for (sys_days d = first; d <= last; d += days{1}) {
        const int w = metrics.horizontalAdvance(QString::fromStdString(line(At(d, 0))));
        if (w > widest) {
            widest = w;
            widestDay = d;
        }
    }
    widest = -1;
    QString widestText;
    for (int s = 0; s < 86400; ++s) {
        const QString text = QString::fromStdString(line(At(widestDay, s)));
        const int w = metrics.horizontalAdvance(text);
        if (w > widest) {
            widest = w;
            widestText = text;
        }
    }
    return widestText;
}

// One line of the label holds the text: no wrap, nothing cut off.
void ExpectOneLine(QLabel* label, const QString& text)
{
    SCOPED_TRACE(label->objectName().toStdString() + ": " + text.toStdString() + " in " +
                 QFontInfo(label->font()).family().toStdString());
    EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width());
    label->setText(text);
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_LT(label->heightForWidth(label->width()), 2 * label->fontMetrics().lineSpacing());
}

TEST(FontFit, CountLineOfEveryReadingToTheEndOf2099)
{
    QtPlatform platform;
    QLabel* label = platform.Load(WindowId::Form1)->label("Label2");
    const testing::EnglishLocale locale;
    const QString widest = WidestLine(label->fontMetrics(), [&](const LocalDateTime& r) {
        return ComputeReadout(r, locale).CountLine;
    });
    EXPECT_TRUE(widest.startsWith(QStringLiteral("Days: 3"))) << widest.toStdString();  // five digits
    ExpectOneLine(label, widest);
    // For the record: the line at the size the layout wants, and as the label shows it.
    const QFont wanted = ToQFont(kRegularFont);
    std::cout << "count line: " << QFontMetrics(wanted).horizontalAdvance(widest) << " px at "
              << wanted.pixelSize() << " px, " << label->fontMetrics().horizontalAdvance(widest)
              << " of " << label->contentsRect().width() << " px in "
              << QFontInfo(label->font()).family().toStdString() << ' ' << label->font().pixelSize()
              << " px\n";
}

TEST(FontFit, DateLineOfEveryReadingInUsEnglish)
{
    QtPlatform platform;
    QLabel* label = platform.Load(WindowId::Form1)->label("Label1");
    const PosixLocale locale("en_US.UTF-8");
    ASSERT_FALSE(locale.fellBack()) << "the en_US.UTF-8 locale is missing (locales-all)";
    const QString widest = WidestLine(label->fontMetrics(), [&](const LocalDateTime& r) {
        return ComputeReadout(r, locale).DateTimeLine;
    });
    ExpectOneLine(label, widest);
    ExpectOneLine(label, QStringLiteral("Wednesday, Sep 30 1999  -  12:59:59 PM"));
}

TEST(FontFit, BothModeHeadings)
{
    QtPlatform platform;
    QLabel* label = platform.Load(WindowId::Form1)->label("Label4");
    const testing::EnglishLocale locale;
    for (const int y : {1999, 2000})
        ExpectOneLine(label, QString::fromStdString(ComputeReadout(At(sys_days{year{y} / 6 / 1}, 0), locale).ModeHeading));
}

TEST(FontFit, EveryFixedTextFitsItsLabel)
{
    QtPlatform platform;
    for (const WindowId id : {WindowId::Form1, WindowId::Form2}) {
        for (const ControlDesc& c : DescriptionOf(id).controls) {
            if (c.kind != ControlKind::Label || c.text.empty())
                continue;
            QLabel* label = platform.Load(id)->label(c.name);
            SCOPED_TRACE(std::string(c.name) + " in " + QFontInfo(label->font()).family().toStdString());
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        }
    }
}

} // namespace
} // namespace tindrel
