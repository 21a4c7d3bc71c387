// What a screen reader reads changes nothing on screen: both windows look the same before
// and after their whole accessibility tree is read, with the focus on any stop that shows
// none.
#include "shell/qt/platform/qt_platform.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace tindrel {
namespace {

// The real backend on a clock that stands still, so that each look shows the same second.
class StillClockPlatform : public QtPlatform {
public:
    LocalDateTime ReadLocalClock() override
    {
        return {.year = 1999, .month = 12, .day = 31, .dayOfWeek = std::chrono::Friday,
                .hour = 23, .minute = 59, .second = 50};
    }
};

// Everything a reader can ask of an object and of all below it.
int ReadAll(QAccessibleInterface* iface)
{
    int read = 1;
    for (const auto t : {QAccessible::Name, QAccessible::Description, QAccessible::Accelerator})
        (void)iface->text(t);
    (void)iface->role();
    (void)iface->state();
    (void)iface->rect();
    (void)iface->relations();
    (void)iface->parent();
    if (QAccessibleTextInterface* text = iface->textInterface())
        (void)text->text(0, text->characterCount());
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* child = iface->child(i))
            read += ReadAll(child);
    }
    return read;
}

struct Look {
    WindowId window;
    const char* name;
    const char* focus;  // a stop whose focus shows nothing
};

void PrintTo(const Look& l, std::ostream* os) { *os << l.name << "_" << l.focus; }

class Unchanged : public ::testing::TestWithParam<Look> {};

TEST_P(Unchanged, ReadingTheTreeAndTheFocusChangeNoPixel)
{
    const Look& l = GetParam();
    StillClockPlatform platform;
    if (l.window == WindowId::Form1) {
        platform.Load(WindowId::Form1);
        platform.Show(WindowId::Form1);
    } else {
        platform.ShowModeless(WindowId::Form2);
    }
    FormWindow* w = platform.Window(l.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const QImage before = w->grab().toImage();

    QAccessible::setActive(true);
    EXPECT_GT(ReadAll(QAccessible::queryAccessibleInterface(w)), 8);
    QWidget* focus = w->findChild<QWidget*>(QString::fromLatin1(l.focus));
    ASSERT_NE(focus, nullptr);
    // As after Tab, when styles show focus.
    w->setAttribute(Qt::WA_KeyboardFocusChange);
    focus->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage after = w->grab().toImage();
    QAccessible::setActive(false);

    EXPECT_EQ(before.size(), after.size());
    EXPECT_TRUE(before == after) << "the window looks different once read";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Unchanged,
    ::testing::Values(Look{WindowId::Form1, "Form1", "Picture1"},
                      Look{WindowId::Form2, "Form2", "Picture1"},
                      Look{WindowId::Form2, "Form2", "Picture2"}),
    [](const auto& tc) { return std::string(tc.param.name) + "_" + tc.param.focus; });

} // namespace
} // namespace tindrel
