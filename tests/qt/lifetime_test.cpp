// Which windows exist when, and when the program ends.
#include "shell/qt/platform/qt_platform.h"
#include "shell/qt/windows/tick_timer.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tindrel {
namespace {

// Counts from Qt's own list and not from the platform's record, so a second window that the
// platform had lost track of would still show. An unloaded window waiting for deletion is hidden
// and not counted.
int LoadedAboutWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->objectName() == QLatin1String("Form2") && w->isVisible() ? 1 : 0;
    return n;
}

// These tests mostly run no event loop, and deferred deletions would otherwise stay queued. Naming
// the event type makes Qt carry them out now, for all objects.
void DeleteUnloaded() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(ShowModeless, TwiceLeavesOneAboutWindow)
{
    QtPlatform platform;
    platform.ShowModeless(WindowId::Form2);
    // Held as a QPointer because a rebuilt window could be given the old address; first would then
    // be null and the comparison would fail, as it should.
    const QPointer<FormWindow> first = platform.Window(WindowId::Form2);
    platform.ShowModeless(WindowId::Form2);
    EXPECT_EQ(platform.Window(WindowId::Form2), first.data());
    EXPECT_EQ(LoadedAboutWindows(), 1);
}

TEST(ShowModeless, BringsBackTheSameWindowWhenMinimised)
{
    QtPlatform platform;
    platform.ShowModeless(WindowId::Form2);
    FormWindow* w = platform.Window(WindowId::Form2);
    w->showMinimized();
    platform.ShowModeless(WindowId::Form2);
    EXPECT_EQ(platform.Window(WindowId::Form2), w);
    // Finding the window again is not enough: the second call must also restore it.
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ(LoadedAboutWindows(), 1);
}

TEST(ShowModeless, AfterUnloadBuildsAFreshWindow)
{
    QtPlatform platform;
    platform.ShowModeless(WindowId::Form2);
    const QPointer<FormWindow> first = platform.Window(WindowId::Form2);
    // Marks the old window. If it were used again, the label would read "changed" instead of
    // "Tindrel" at the end.
    first->label("Label1")->setText(QStringLiteral("changed"));

    platform.UnloadWindow(WindowId::Form2);
    EXPECT_EQ(platform.Window(WindowId::Form2), nullptr);
    // The platform has let go of the window, but the object still exists until DeleteUnloaded(),
    // so it can be asked here and no later.
    EXPECT_FALSE(first->isVisible());
    // The new window is built while the old one still awaits deletion. The deletion that follows
    // must remove the old one and leave this one alone.
    platform.ShowModeless(WindowId::Form2);
    DeleteUnloaded();
    EXPECT_TRUE(first.isNull());
    const FormWindow* fresh = platform.Window(WindowId::Form2);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_EQ(fresh->label("Label1")->text(), QStringLiteral("Tindrel"));
    EXPECT_EQ(LoadedAboutWindows(), 1);
}

TEST(UnloadWindow, AnAbsentWindowIsLeftAlone)
{
    QtPlatform platform;
    // Neither window was ever loaded, so each call must return without failing and without
    // building one.
    platform.UnloadWindow(WindowId::Form2);
    platform.UnloadWindow(WindowId::Form1);
    EXPECT_EQ(platform.Window(WindowId::Form1), nullptr);
    EXPECT_EQ(platform.Window(WindowId::Form2), nullptr);
}

TEST(UnloadWindow, StopsTheTimerAtOnce)
{
    QtPlatform platform;
    // Found by name as a plain QObject and watched through a QPointer, so the test can tell a
    // stopped timer from a deleted one.
    const QPointer<QObject> timer =
        platform.Load(WindowId::Form1)->findChild<QObject*>(QStringLiteral("Timer1"));
    platform.UnloadWindow(WindowId::Form1);
    ASSERT_FALSE(timer.isNull());  // its memory goes after the running event
    // Stopping must not wait for the deletion: a timer still active in between could tick for a
    // window that is already unloaded.
    EXPECT_FALSE(dynamic_cast<TickTimer*>(timer.data())->isActive());
    DeleteUnloaded();
    EXPECT_TRUE(timer.isNull());
}

TEST(CloseBox, UnloadsOnlyItsOwnWindow)
{
    QtPlatform platform;
    platform.Load(WindowId::Form1);
    platform.Show(WindowId::Form1);
    platform.ShowModeless(WindowId::Form2);
    // close() takes the same route as the close box and returns true when the window accepts it.
    EXPECT_TRUE(platform.Window(WindowId::Form1)->close());
    DeleteUnloaded();
    EXPECT_EQ(platform.Window(WindowId::Form1), nullptr);
    ASSERT_NE(platform.Window(WindowId::Form2), nullptr);
    EXPECT_TRUE(platform.Window(WindowId::Form2)->isVisible());
}

TEST(IsMinimised, FollowsTheWindowState)
{
    QtPlatform platform;
    FormWindow* w = platform.Load(WindowId::Form1);
    platform.Show(WindowId::Form1);
    EXPECT_FALSE(platform.IsMinimised(WindowId::Form1));
    // The state changes within the call, so IsMinimised can be checked without running the event
    // loop.
    w->showMinimized();
    EXPECT_TRUE(platform.IsMinimised(WindowId::Form1));
    w->showNormal();
    EXPECT_FALSE(platform.IsMinimised(WindowId::Form1));
    EXPECT_FALSE(platform.IsMinimised(WindowId::Form2));  // absent
}

// The event loop, as main() runs it, with a deadline so that a program that fails to end
// fails the test instead of hanging it.
int RunUntilTheProgramEnds()
{
    QTimer deadline;
    deadline.setSingleShot(true);
    // Status 99 cannot be confused with the expected 0, so a missed end shows up as a failed
    // comparison. The timer is local and goes when exec() returns, so it cannot end a later test's
    // loop.
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    deadline.start(10000);
    return QApplication::exec();
}

TEST(ProgramEnd, WhenTheLastWindowIsClosedNotBefore)
{
    QtPlatform platform;
    platform.Load(WindowId::Form1);
    platform.Show(WindowId::Form1);
    platform.ShowModeless(WindowId::Form2);
    // Stays false if the loop ends as soon as Form1 goes, because the queued check that sets it
    // then never runs.
    bool runningWithAboutAlone = false;
    // The order is: Form1 closes and is destroyed, the queued check finds Form2 still there and
    // closes it, and then the loop ends. The captured references stay valid because the loop runs
    // inside this test.
    QObject::connect(platform.Window(WindowId::Form1), &QObject::destroyed, [&] {
        // Queued behind the end that the platform would have asked for.
        QTimer::singleShot(0, [&] {
            runningWithAboutAlone = platform.Window(WindowId::Form2) != nullptr;
            platform.Window(WindowId::Form2)->close();
        });
    });
    // Queued so that it runs once the loop has started; a request to quit made before exec() would
    // have no effect.
    QTimer::singleShot(0, [&] { platform.Window(WindowId::Form1)->close(); });
    // main() turns off Qt's own quitting on the last closed window, so status 0 here has to come
    // from the platform's handling.
    EXPECT_EQ(RunUntilTheProgramEnds(), 0);
    EXPECT_TRUE(runningWithAboutAlone);
    EXPECT_EQ(platform.Window(WindowId::Form2), nullptr);
}

TEST(ProgramEnd, ExitCommandClosesBothAndEndsWithStatus0)
{
    QtPlatform platform;
    platform.Load(WindowId::Form1);
    platform.Show(WindowId::Form1);
    platform.ShowModeless(WindowId::Form2);
    // Triggers the menu item inside the running loop, so that the command's request to end has a
    // loop to act on.
    QTimer::singleShot(0, [&] { platform.Window(WindowId::Form1)->menuItem("ExitButton")->trigger(); });
    EXPECT_EQ(RunUntilTheProgramEnds(), 0);
    // Form2 was not closed by the test, so the command itself must have unloaded both windows.
    EXPECT_EQ(platform.Window(WindowId::Form1), nullptr);
    EXPECT_EQ(platform.Window(WindowId::Form2), nullptr);
}

} // namespace
} // namespace tindrel
