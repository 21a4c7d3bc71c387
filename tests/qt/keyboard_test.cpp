// Keys reach the handlers through the windows, without a menu being opened.
#include "shell/qt/platform/qt_platform.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tindrel {
namespace {

// The real backend, except that started programs are only written down.
class LaunchRecordingPlatform : public QtPlatform {
public:
    // Command lines in the order they were asked for. A repeated start adds a second entry, so a
    // test can count starts as well as compare their text.
    std::vector<std::string> launched;
    // Nothing is passed on to QtPlatform, so no process begins. The string is built from the view
    // here, so the entry does not depend on the caller's buffer.
    void LaunchProgram(std::string_view commandLine) override { launched.emplace_back(commandLine); }
};

// One key press and its expected effect: closes says whether the About window must be gone
// afterwards.
struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool closes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Key.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Key& k, std::ostream* os) { *os << k.name; }

// The About window, opened as the About command opens it.
QPointer<FormWindow> OpenAbout(QtPlatform& platform)
{
    platform.ShowModeless(WindowId::Form2);
    // The QPointer turns null when the window is destroyed, which is what the tests wait for; a
    // raw pointer would be left dangling.
    return platform.Window(WindowId::Form2);
}

// Gives each key a platform and a window of its own, so a window closed by one key cannot affect
// the next.
class AboutKeys : public ::testing::TestWithParam<Key> {};

TEST_P(AboutKeys, EnterAndAltXCloseTheWindowEscapeDoesNot)
{
    const Key& k = GetParam();
    QtPlatform platform;
    QPointer<FormWindow> w = OpenAbout(platform);
    // There is no focus widget until the window is active, so this wait has to come before
    // focusWidget() is read.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // As the window opens, the focus is on the panel, not on the button.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(focus->objectName(), QStringLiteral("Picture1"));

    // The click goes to the focused panel, not to the button, so Return closes the window only if
    // the press is handled beyond the widget that received it.
    QTest::keyClick(focus, k.key, k.modifiers);
    // An access key presses its button as a short animated click, so the window may go a
    // moment later; a key that does nothing is given the same moment to prove it.
    EXPECT_EQ(QTest::qWaitFor([&] { return w.isNull(); }, 1000), k.closes);
    // The platform's own record must agree with the object's fate. For AltX the window is
    // destroyed and Window() is null; for Escape the wait runs its full second and Window() still
    // finds it.
    EXPECT_EQ(platform.Window(WindowId::Form2) == nullptr, k.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AboutKeys,
    ::testing::Values(Key{"Return", Qt::Key_Return, Qt::NoModifier, true},
                      Key{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, true},
                      Key{"AltX", Qt::Key_X, Qt::AltModifier, true},
                      Key{"Escape", Qt::Key_Escape, Qt::NoModifier, false},
                      Key{"X", Qt::Key_X, Qt::NoModifier, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Takes Enter before any widget sees it, as the accessibility bridge does while a screen
// reader answers for the key.
class TakesEnter : public QObject {
protected:
    // Returning true ends the event's delivery, so the target widget never gets it. Key releases
    // and other event types pass through.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The type is checked first because the cast below is valid only for key events.
        if (event->type() != QEvent::KeyPress)
            return false;
        // The main key and the keypad key have different codes, Key_Return and Key_Enter, so both
        // are compared.
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
};

// A key together with the object name of the widget that has the focus when it is pressed.
struct EnterAt {
    const char* focus;
    Key key;
};

void PrintTo(const EnterAt& e, std::ostream* os) { *os << e.focus << "_" << e.key.name; }

class AboutEnter : public ::testing::TestWithParam<EnterAt> {};

TEST_P(AboutEnter, PressesExitWhereverTheFocusIsUnlessAssistiveTechnologyTookIt)
{
    const EnterAt& e = GetParam();
    QtPlatform platform;
    QPointer<FormWindow> w = OpenAbout(platform);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // The lookup is by object name through all descendants, so the names in the parameter list
    // must match those the window gives its widgets.
    QWidget* focus = w->findChild<QWidget*>(QString::fromLatin1(e.focus));
    focus->setFocus();
    // Confirms that the widget really took the focus; otherwise the test would say nothing about
    // this stop.
    ASSERT_EQ(QApplication::focusWidget(), focus);

    {
        TakesEnter filter;
        // Installed on the application, the filter sees each event before its receiver does,
        // whichever widget that is.
        qApp->installEventFilter(&filter);
        QTest::keyClick(focus, e.key.key, e.key.modifiers);
        // Taken off before the wait, so that the second press below meets no filter.
        qApp->removeEventFilter(&filter);
        // This must be fatal: had the window gone, focus would point to a deleted widget when it
        // is used again below.
        ASSERT_FALSE(QTest::qWaitFor([&] { return w.isNull(); }, 300));
    }
    // The same key at the same widget, now unfiltered. Its success shows that the first press
    // failed because of the filter and not because the key has no effect here.
    QTest::keyClick(focus, e.key.key, e.key.modifiers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 1000));
}

// AboutEnter does not read closes; it expects these keys to close the window at each stop.
const Key kReturn{"Return", Qt::Key_Return, Qt::NoModifier, true};
const Key kKeypadEnter{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, true};

// Three stops with two keys give six cases. The name joins both parts, as in Picture1_Return,
// because either part alone would repeat and GoogleTest requires unique names.
INSTANTIATE_TEST_SUITE_P(
    Stops, AboutEnter,
    ::testing::Values(EnterAt{"Picture1", kReturn}, EnterAt{"Picture1", kKeypadEnter},
                      EnterAt{"Picture2", kReturn}, EnterAt{"Picture2", kKeypadEnter},
                      EnterAt{"Command1", kReturn}, EnterAt{"Command1", kKeypadEnter}),
    [](const auto& tc) { return std::string(tc.param.focus) + "_" + tc.param.key.name; });

// The parameterised tests are registered as Keys/AboutKeys, so this plain test can use the suite
// name AboutKeys without sharing their fixture.
TEST(AboutKeys, SpaceOnTheFocusedButtonClosesTheWindow)
{
    QtPlatform platform;
    platform.ShowModeless(WindowId::Form2);
    FormWindow* w = platform.Window(WindowId::Form2);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QWidget* button = w->findChild<QWidget*>(QStringLiteral("Command1"));
    button->setFocus();
    // A button goes down on the key press and clicks on the release. keyClick sends both before it
    // returns, so the result is checked without waiting.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(platform.Window(WindowId::Form2), nullptr);
}

class MainWindowKeys : public ::testing::Test {
protected:
    // A fatal failure in here makes GoogleTest skip the test body, so the tests can rely on an
    // active, non-null window.
    void SetUp() override
    {
        platform.Load(WindowId::Form1);
        platform.Show(WindowId::Form1);
        window = platform.Window(WindowId::Form1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Sends the keys to the window itself and then checks that no popup is open, which shows that
    // a shortcut and not a menu did the work.
    void Press(QKeySequence keys)
    {
        QTest::keySequence(window, keys);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu was opened";
    }

    LaunchRecordingPlatform platform;
    FormWindow* window = nullptr;
};

TEST_F(MainWindowKeys, CtrlSStartsTheSettingsEveryTime)
{
    // Pressed twice because a shortcut that worked once and then went dead would leave a single
    // entry in launched.
    Press(QKeySequence(QStringLiteral("Ctrl+S")));
    Press(QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(platform.launched,
              (std::vector<std::string>{"control.exe timedate.cpl", "control.exe timedate.cpl"}));
}

TEST_F(MainWindowKeys, CtrlATogglesMarkAndOnTopKeepingPlaceAndSize)
{
    const QAction* item = window->menuItem("AlwaysOnTop");
    // The native window and its id are taken before the first toggle. Changing flags through the
    // widget can make Qt replace the native window, and the later comparisons would show that.
    QWindow* native = window->windowHandle();
    const QRect before = window->geometry();
    const WId id = window->winId();

    Press(QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_TRUE(item->isChecked());
    // Read from the QWindow, so the flag is checked where the window system gets it and not merely
    // on the menu item.
    EXPECT_TRUE(native->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->geometry(), before);
    EXPECT_EQ(window->winId(), id) << "the native window was rebuilt";

    // The second press must undo both effects. Mark and flag are checked separately, since one
    // could change without the other.
    Press(QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(native->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->geometry(), before);
    EXPECT_EQ(window->winId(), id);
}

TEST_F(MainWindowKeys, ExitAndAboutHaveNoShortcut)
{
    for (const char* name : {"ExitButton", "AboutButton"})
        EXPECT_TRUE(window->menuItem(name)->shortcut().isEmpty()) << name;
    // Their access keys work only inside their open menus.
    for (const auto& keys : {QStringLiteral("Ctrl+X"), QStringLiteral("Alt+X"), QStringLiteral("Ctrl+H")})
        QTest::keySequence(window, QKeySequence(keys));
    // Had any of the three sequences reached its command, Exit would have unloaded Form1 or About
    // would have loaded Form2.
    EXPECT_NE(platform.Window(WindowId::Form1), nullptr);
    EXPECT_EQ(platform.Window(WindowId::Form2), nullptr);
}

} // namespace
} // namespace tindrel
