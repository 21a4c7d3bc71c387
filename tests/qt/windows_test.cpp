// Both windows as built from their descriptions, measured in device-independent pixels.
#include "shell/program_windows.h"
#include "shell/qt/windows/program_icon.h"
#include "shell/qt/platform/qt_platform.h"
#include "shell/qt/qt_text.h"
#include "shell/qt/windows/tick_timer.h"
#include "tests/layout_at_96dpi.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tindrel {
namespace {

// Searches the whole tree below the window by object name, so a control inside a picture box is
// found as well as one in the client area. The result is null when no widget has that name.
QWidget* Control(const FormWindow* w, const char* name)
{
    return w->findChild<QWidget*>(QString::fromLatin1(name));
}

// The widget that a control is placed in: the client area or a picture box.
QString ContainerOf(const FormWindow* w, const QWidget* control)
{
    // A control in a picture box is not the box's own child. Its parent is the widget covering the
    // box's inside, so the box, which has the name the layout table uses, is one level further up.
    const QWidget* parent = control->parentWidget();
    if (parent == w->client())
        return w->objectName();
    return parent->parentWidget()->objectName();  // the inside of a picture box's border
}

// Runs once for each row of kPlacesAt96.
class ControlGeometry : public ::testing::TestWithParam<PlaceAt96> {};

TEST_P(ControlGeometry, MatchesTheLayoutInPixels)
{
    const PlaceAt96& p = GetParam();
    // Every row gets a platform of its own, so no window state carries over from one to the next.
    QtPlatform platform;
    const FormWindow* w = platform.Load(p.control.window);
    // The name goes through a std::string because findChild's helper needs null-terminated text.
    // The temporary lasts until the call has returned.
    const QWidget* c = Control(w, std::string(p.control.name).c_str());
    // Stops the test here, as the lines below dereference the control.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ContainerOf(w, c), Text(p.container));
    // geometry() is relative to the parent widget. A control in a picture box is therefore
    // measured from inside the border, not from the corner of the window.
    EXPECT_EQ(c->geometry(), QRect(p.left, p.top, p.width, p.height));
}

INSTANTIATE_TEST_SUITE_P(
    Layout, ControlGeometry, ::testing::ValuesIn(kPlacesAt96), [](const auto& tc) {
        return std::string(tc.param.control.window == WindowId::Form1 ? "Form1_" : "Form2_") +
               std::string(tc.param.control.name);
    });

QSize ClientOf(SizeAt96 s) { return {s.width, s.height}; }

// What one window's frame must look like. The client size leaves out the menu bar, whose height
// comes from the style and font and so is measured in the test.
struct Frame {
    WindowId window;
    QSize client;
    bool menuBar;
    bool minimiseButton;
};

// GoogleTest finds this by the argument's namespace and prints the window's name with a failing
// row; without it the struct would appear as raw bytes.
void PrintTo(const Frame& f, std::ostream* os) { *os << (f.window == WindowId::Form1 ? "Form1" : "Form2"); }

class WindowFrame : public ::testing::TestWithParam<Frame> {};

TEST_P(WindowFrame, FixedClientAreaBelowTheMenuBar)
{
    const Frame& f = GetParam();
    QtPlatform platform;
    FormWindow* w = platform.Load(f.window);
    platform.Show(f.window);
    // The window has to be up first: windowHandle() is null until a native window exists, and the
    // menu bar's height is read only once the window has been laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

    const auto* bar = w->findChild<QMenuBar*>();
    // Works both ways: a menu bar on Form2 fails just as a missing one on Form1 does.
    ASSERT_EQ(bar != nullptr, f.menuBar);
    // The client area starts where the bar ends and the window is taller by the same amount. With
    // a bar 22 pixels high, the client lies at y = 22 and the window is 22 pixels taller than the
    // client.
    const int top = bar != nullptr ? bar->height() : 0;
    EXPECT_EQ(w->client()->geometry(), QRect(QPoint(0, top), f.client));
    EXPECT_EQ(w->size(), f.client + QSize(0, top));
    // Neither the user nor the window manager can resize it, nor maximise it.
    EXPECT_EQ(w->minimumSize(), w->size());
    EXPECT_EQ(w->maximumSize(), w->size());
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), f.minimiseButton);
    EXPECT_EQ(w->windowType(), Qt::Window);  // no tool window, no dialog: owned by no one
    // A transient parent would tie this window to another one, which window managers use to keep
    // it stacked above its owner.
    EXPECT_EQ(w->windowHandle()->transientParent(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowFrame,
                         ::testing::Values(Frame{WindowId::Form1, ClientOf(kForm1ClientAt96), true, true},
                                           Frame{WindowId::Form2, ClientOf(kForm2ClientAt96), false, false}),
                         [](const auto& tc) {
                             return std::string(tc.param.window == WindowId::Form1 ? "Form1" : "Form2");
                         });

TEST(PictureBoxes, HaveATwoPixelSunkenBorderThatClipsWhatTheyHold)
{
    QtPlatform platform;
    for (const WindowId id : {WindowId::Form1, WindowId::Form2}) {
        const FormWindow* w = platform.Load(id);
        // The boxes are taken from the window's description, so one added there is checked without
        // a change here.
        for (const ControlDesc& c : DescriptionOf(id).controls) {
            if (c.kind != ControlKind::PictureBox)
                continue;
            SCOPED_TRACE(c.name);
            // The cast gives null both for a missing control and for one that is not a QFrame, and
            // the assertion catches either.
            const auto* box = qobject_cast<QFrame*>(Control(w, std::string(c.name).c_str()));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->frameShape(), QFrame::WinPanel);
            EXPECT_EQ(box->frameShadow(), QFrame::Sunken);
            // This width is what the 2 pixels taken off each side below have to match.
            EXPECT_EQ(box->frameWidth(), 2);
            // What the box holds lives in a child that covers exactly the inside.
            const auto inside = box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            // Only direct children are counted. The controls a box holds are children of its
            // inside widget and do not show up here.
            ASSERT_EQ(inside.size(), 1);
            // A box of 70 by 118 thus has an inside of 66 by 114 at (2, 2).
            EXPECT_EQ(inside.front()->geometry(), box->rect().adjusted(2, 2, -2, -2));
        }
    }
}

TEST(PictureBoxes, TheLogoShowsWholeAndSharpAtEveryPixelRatio)
{
    QtPlatform platform;
    const FormWindow* w = platform.Load(WindowId::Form2);
    // The box's first child is its inside, which shows the picture.
    const QWidget* logo = Control(w, "Picture2")->findChildren<QWidget*>().front();
    EXPECT_EQ(logo->size(), QSize(66, 114));

    // What the box shows, in device pixels: the 96-dpi picture as it is, the large one as
    // it is at twice the size, and in between the large one shrunk, never one enlarged.
    const QImage small(QStringLiteral(":/tindrel/logo.bmp"));
    const QImage large(QStringLiteral(":/tindrel/logo-2x.bmp"));
    // Both pictures must load and fit together by a factor of two, or the comparisons at ratios 1
    // and 2 below would mean nothing.
    ASSERT_EQ(large.size(), small.size() * 2);
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        // The size is rounded to whole device pixels: at 1.25, 66 by 114 becomes 82.5 by 142.5 and
        // so 83 by 143.
        QImage shown(logo->size() * ratio, QImage::Format_RGB32);
        shown.setDevicePixelRatio(ratio);
        // Black stays wherever nothing is painted, so the white expected in the two opposite
        // corners has to come from the widget.
        shown.fill(Qt::black);
        // render() is not const, hence the cast. Passing DrawChildren alone leaves out
        // DrawWindowBackground, which would paint a background even where the widget does not fill
        // its own.
        const_cast<QWidget*>(logo)->render(&shown, {}, {}, QWidget::DrawChildren);
        EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 255, 255));  // the whole box is painted
        EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), qRgb(255, 255, 255));
        // At 1.25 and 1.5 the picture is scaled, so it has no file to match pixel for pixel and
        // only the corners are checked.
        if (ratio == 1.0 || ratio == 2.0) {
            const QImage& picture = ratio == 1.0 ? small : large;
            // QImage's comparison also looks at the format, so both sides are brought to the same
            // one first.
            EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));
        }
    }
}

TEST(ProgramIcon, HasAnImageForEachSizeADesktopDraws)
{
    // An icon shrinks a larger image when a smaller one is asked for, so the pixmap's size alone
    // would not show that a size is missing. The list of available sizes does.
    const QList<QSize> sizes = ProgramIcon().availableSizes();
    for (const int size : {16, 32, 64, 128}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        EXPECT_EQ(ProgramIcon().pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    }
}

// The built-in images show, pixel for pixel, what the icon theme's files show.
TEST(ProgramIcon, EachSizeIsTheIconThemesPicture)
{
    for (const int size : {16, 32, 64, 128}) {
        SCOPED_TRACE(size);
        // TINDREL_RESOURCES_DIR has to be a string literal, since the compiler joins it to the
        // file name. The size then replaces %1, as in tindrel-16.png.
        const QImage file(QStringLiteral(TINDREL_RESOURCES_DIR "/tindrel-%1.png").arg(size));
        // A file that cannot be read gives an empty image and stops here, before the pixels are
        // compared.
        ASSERT_EQ(file.size(), QSize(size, size));
        // Both sides become ARGB32, which keeps the transparency in the comparison and rules out a
        // difference of format alone.
        EXPECT_EQ(ProgramIcon().pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32),
                  file.convertToFormat(QImage::Format_ARGB32));
    }
}

struct Typeface {
    WindowId window;
    const char* label;
    const char* family;
    bool bold;
    bool italic;
};

void PrintTo(const Typeface& t, std::ostream* os) { *os << t.label; }

class LabelFont : public ::testing::TestWithParam<Typeface> {};

TEST_P(LabelFont, IsTheNamedFaceAt825PointsOf96Dpi)
{
    const Typeface& t = GetParam();
    QtPlatform platform;
    const QLabel* label = platform.Load(t.window)->label(t.label);
    ASSERT_NE(label, nullptr);
    // QFont holds what was asked for, QFontInfo further down what font matching found. A wrong
    // request and a face lacking the style therefore fail on different lines.
    const QFont font = label->font();
    // The named face, or the stand-in that takes its place where the system lacks it.
    const QString named = QString::fromLatin1(t.family);
    EXPECT_TRUE(font.family() == named || QFont::substitutes(named).contains(font.family()))
        << font.family().toStdString();
    // 8.25 * 96 / 72 = 11. The size must be set in pixels, as pixelSize() is -1 for a font set in
    // points, whose height would then follow the screen's resolution.
    EXPECT_EQ(font.pixelSize(), 11);  // 8.25 pt at 96 dpi, in the unit the boxes use
    EXPECT_EQ(font.weight(), t.bold ? QFont::Bold : QFont::Normal);
    EXPECT_EQ(font.italic(), t.italic);
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
    // The face really drawn, the stand-in where the named face is missing, keeps the style.
    const QFontInfo real(font);
    EXPECT_EQ(real.bold(), t.bold) << real.family().toStdString();
    EXPECT_EQ(real.italic(), t.italic) << real.family().toStdString();
    EXPECT_EQ(real.pixelSize(), 11);  // 8.25 pt at 96 dpi
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, LabelFont,
    ::testing::Values(Typeface{WindowId::Form1, "Label1", "MS Sans Serif", false, false},
                      Typeface{WindowId::Form1, "Label2", "MS Sans Serif", false, false},
                      Typeface{WindowId::Form1, "Label3", "MS Sans Serif", true, false},
                      Typeface{WindowId::Form1, "Label4", "MS Sans Serif", true, false},
                      Typeface{WindowId::Form1, "Label5", "MS Sans Serif", false, false},
                      Typeface{WindowId::Form2, "Label1", "MS Sans Serif", true, false},
                      Typeface{WindowId::Form2, "Label3", "MS Sans Serif", false, false},
                      Typeface{WindowId::Form2, "Label4", "MS Sans Serif", false, false},
                      Typeface{WindowId::Form2, "Label5", "MS Sans Serif", false, false},
                      Typeface{WindowId::Form2, "Label7", "MS Sans Serif", false, false},
                      Typeface{WindowId::Form2, "Label9", "Lucida Sans", false, true}),
    [](const auto& tc) {
        // Both windows have a Label1, and GoogleTest needs a different name for each row, so the
        // window's name goes in front: Form1_Label1, Form2_Label1.
        return std::string(tc.param.window == WindowId::Form1 ? "Form1_" : "Form2_") + tc.param.label;
    });

TEST(Fonts, TheMenuBarKeepsTheMenuFont)
{
    QtPlatform platform;
    const auto* bar = platform.Load(WindowId::Form1)->findChild<QMenuBar*>();
    // Child widgets inherit a font set on their window, the menu bar included.
    // QApplication::font(bar) is the default for that kind of widget, so a font leaking down from
    // the window would show here.
    EXPECT_EQ(bar->font(), QApplication::font(bar));
}

TEST(Labels, FixedLeftAlignedWrappingPlainTextThatNeverTakesTheFocus)
{
    QtPlatform platform;
    for (const WindowId id : {WindowId::Form1, WindowId::Form2}) {
        const FormWindow* w = platform.Load(id);
        for (const QLabel* label : w->findChildren<QLabel*>()) {
            // The inside of a picture box can be a QLabel too, told apart only by the end of its
            // object name. Under another name it would be held to the text rules below.
            if (label->objectName().endsWith(QLatin1String(".inside")))
                continue;  // the logo
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_TRUE(label->wordWrap());
            EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
            // With QLabel's automatic format, a text that looks like markup would be drawn as rich
            // text instead of character by character.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
            // A larger minimum would win over the size that the layout gives the label.
            EXPECT_EQ(label->minimumSize(), QSize(0, 0));
        }
    }
}

TEST(Labels, ALongTextWrapsInsideAndTheLabelKeepsItsSize)
{
    QtPlatform platform;
    FormWindow* w = platform.Load(WindowId::Form1);
    platform.Show(WindowId::Form1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QLabel* label = w->label("Label1");
    const QRect before = label->geometry();
    // 200 letters with a space put in at index 100 make two words of 100, so there is a single
    // space at which the text can wrap.
    platform.SetLabelText(Form1::Label1, std::string(200, 'W').insert(100, " "));
    // A label asks for a new layout through a posted event when its text changes. Handling the
    // events first gives an unwanted resize the chance to happen before the measurement.
    QApplication::processEvents();
    EXPECT_EQ(label->geometry(), before);
    // Another label keeps its place too, so the long text pushes nothing down.
    EXPECT_EQ(w->label("Label4")->geometry().top(), 48);
}

TEST(Labels, TextsArriveAsUtf8)
{
    QtPlatform platform;
    platform.Load(WindowId::Form1);
    // The two bytes C3 A4 are one character in UTF-8, U+00E4 in the expected text; read as Latin-1
    // they would become two. The escape ends at the r because that is no hex digit, while a letter
    // from a to f would be taken into it.
    platform.SetLabelText(Form1::Label1, "Mittwoch, M\xC3\xA4r 15 2000  -  09:05:07");
    EXPECT_EQ(platform.Window(WindowId::Form1)->label("Label1")->text(),
              QStringLiteral("Mittwoch, M\u00E4r 15 2000  -  09:05:07"));
}

TEST(FixedTexts, AsDescribed)
{
    QtPlatform platform;
    const FormWindow* f1 = platform.Load(WindowId::Form1);
    const FormWindow* f2 = platform.Load(WindowId::Form2);
    EXPECT_EQ(f1->windowTitle(), QStringLiteral("Tindrel"));
    EXPECT_EQ(f2->windowTitle(), QStringLiteral("About Tindrel"));
    EXPECT_EQ(f1->label("Label3")->text(), QStringLiteral("Current Date and Time:"));
    // Only the start of this text is checked, as with the two address lines of Form2.
    EXPECT_TRUE(f1->label("Label5")->text().startsWith(QStringLiteral("Brisvane - ")));
    EXPECT_EQ(f2->label("Label1")->text(), QStringLiteral("Tindrel"));
    EXPECT_TRUE(f2->label("Label7")->text().startsWith(QStringLiteral("Email: ")));
    EXPECT_TRUE(f2->label("Label5")->text().startsWith(QStringLiteral("Web: ")));
    EXPECT_EQ(f2->label("Label9")->text(),
              QStringLiteral("The Millennium is almost here...          Are your computers ready?"));
    const auto* exit = f2->findChild<QPushButton*>(QStringLiteral("Command1"));
    // text() returns the caption with its ampersand, which marks x as the access key.
    EXPECT_EQ(exit->text(), QStringLiteral("E&xit"));
    EXPECT_TRUE(exit->isDefault());
    EXPECT_FALSE(f1->windowIcon().isNull());
    EXPECT_FALSE(f2->windowIcon().isNull());
}

TEST(Load, RunsTheRefreshBeforeTheWindowIsShownAndStartsTheTimer)
{
    QtPlatform platform;
    const FormWindow* w = platform.Load(WindowId::Form1);
    EXPECT_FALSE(w->isVisible());
    // No event loop has run since Load, so these texts cannot come from a tick of the timer.
    for (const char* name : {"Label1", "Label4", "Label2"})
        EXPECT_FALSE(w->label(name)->text().isEmpty()) << name;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tindrel"));

    // The timer is looked up as a QObject because it is no widget. The cast gives null both for a
    // missing object and for one of another type.
    const auto* timer = dynamic_cast<TickTimer*>(w->findChild<QObject*>(QStringLiteral("Timer1")));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
}

// One expected menu item. Its menu's name and caption are repeated in every row, so that a flat
// list can describe both menus.
struct Item {
    const char* menu;
    const char* menuCaption;
    const char* name;
    const char* caption;
    // Written as QKeySequence's portable text, which does not change with the language or
    // platform; empty for an item without a shortcut.
    const char* shortcut;
    bool checkable;
};

TEST(Menu, CaptionsAccessKeysShortcutsAndCheckMark)
{
    // The order counts: rows are matched as the bar is walked from menu to menu and each menu from
    // top to bottom.
    const std::vector<Item> expected{
        {"Options", "&Options", "SetDateTime", "&Set Date and Time", "Ctrl+S", false},
        {"Options", "&Options", "AlwaysOnTop", "&Always on top", "Ctrl+A", true},
        {"Options", "&Options", "ExitButton", "E&xit", "", false},
        {"Help", "&Help", "AboutButton", "&About", "", false},
    };
    QtPlatform platform;
    const auto* bar = platform.Load(WindowId::Form1)->findChild<QMenuBar*>();
    // Runs on across the menus and is not reset for each one.
    size_t i = 0;
    for (QAction* menuAction : bar->actions()) {
        const QMenu* menu = menuAction->menu();
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            // Guards the index against extra items, and the comparison after the loops catches
            // missing ones. A separator is an action as well and would use up a row.
            ASSERT_LT(i, expected.size());
            const Item& e = expected[i++];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(menu->objectName(), QLatin1String(e.menu));
            EXPECT_EQ(menuAction->text(), QLatin1String(e.menuCaption));
            EXPECT_EQ(a->objectName(), QLatin1String(e.name));
            EXPECT_EQ(a->text(), QLatin1String(e.caption));
            // The shortcut's text stands beside the item.
            EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QLatin1String(e.shortcut));
            EXPECT_EQ(a->isCheckable(), e.checkable);
            EXPECT_FALSE(a->isChecked()) << "every start shows no check mark";
            EXPECT_TRUE(a->isEnabled());
            EXPECT_TRUE(a->isVisible());
        }
    }
    EXPECT_EQ(i, expected.size());
}

TEST(Focus, Form2TabsFromPicture1ToPicture2ToCommand1AndOpensOnPicture1)
{
    QtPlatform platform;
    platform.ShowModeless(WindowId::Form2);
    FormWindow* w = platform.Window(WindowId::Form2);
    // QApplication::focusWidget() is null while no window of the program is active, so being
    // visible is not enough.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    std::vector<QString> visited;
    // Three controls but four rounds: the last shows that Tab on Command1 leads back to Picture1.
    // Each name is noted before the key is sent, so the first one is where the window opened.
    for (int i = 0; i < 4; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        visited.push_back(focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (std::vector<QString>{"Picture1", "Picture2", "Command1", "Picture1"}));
}

TEST(Focus, Form1PanelHoldsTheFocus)
{
    QtPlatform platform;
    platform.Load(WindowId::Form1);
    platform.Show(WindowId::Form1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform.Window(WindowId::Form1)));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The labels refuse the focus, which leaves it with the picture box.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Picture1"));
}

} // namespace
} // namespace tindrel
