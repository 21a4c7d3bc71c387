/*
 * Drives the event handlers of two windows against a platform that records calls instead of acting
 * on them, and checks the window descriptions as plain data. The command tests compare the whole
 * call list, so an extra, missing or reordered platform call fails them. The description tests
 * check that menus, controls, reading order and tab order agree with each other and with the
 * handlers. One test joins the two halves: it runs the load and timer handlers, then judges the
 * descriptions by the label writes they left behind.
 */
#include "about_window/form2.h"
#include "fake_platform.h"
#include "main_window/form1.h"
#include "readout/refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel {
namespace {

using testing::FakePlatform;
using Calls = std::vector<std::string>;

// Both clicks share one fake, which stores the mark set by the first click and hands it back when
// the second asks, so the second click undoes the first.
TEST(AlwaysOnTop, MarkChangesBeforeTheWindowIsPlaced)
{
    FakePlatform p;
    AlwaysOnTop_Click(p);
    EXPECT_TRUE(p.alwaysOnTopChecked);
    AlwaysOnTop_Click(p);
    EXPECT_FALSE(p.alwaysOnTopChecked);
    // -1 is HWND_TOPMOST, -2 HWND_NOTOPMOST; 3 keeps position and size.
    EXPECT_EQ(p.calls, (Calls{
        "IsItemChecked Form1.AlwaysOnTop",
        "SetItemChecked Form1.AlwaysOnTop true",
        "GetNativeHandle Form1",
        "SetWindowPos 4849682 -1 0 0 0 0 3",
        "IsItemChecked Form1.AlwaysOnTop",
        "SetItemChecked Form1.AlwaysOnTop false",
        "GetNativeHandle Form1",
        "SetWindowPos 4849682 -2 0 0 0 0 3",
    }));
}

// The fake's EndProgram returns like any other call, so the test can still look at the list after
// it.
TEST(Commands, ExitUnloadsForm1ThenForm2ThenEnds)
{
    FakePlatform p;
    ExitButton_Click(p);
    EXPECT_EQ(p.calls, (Calls{"UnloadWindow Form1", "UnloadWindow Form2", "EndProgram"}));
}

// A handler that remembered its first launch would leave one entry here instead of two.
TEST(Commands, SetDateTimeStartsTheSettingsEveryTime)
{
    FakePlatform p;
    SetDateTime_Click(p);
    SetDateTime_Click(p);
    EXPECT_EQ(p.calls, (Calls{"LaunchProgram control.exe timedate.cpl",
                              "LaunchProgram control.exe timedate.cpl"}));
}

// The second About click must ask for Form2 again, with no query before it and no unload between.
TEST(Commands, AboutShowsForm2AndItsButtonUnloadsIt)
{
    FakePlatform p;
    AboutButton_Click(p);
    AboutButton_Click(p);
    Command1_Click(p);
    EXPECT_EQ(p.calls, (Calls{"ShowModeless Form2", "ShowModeless Form2", "UnloadWindow Form2"}));
}

// The menu and the button reach these handlers only through the stored descriptions.
TEST(Descriptions, EventsRaiseTheirHandlers)
{
    const WindowDesc& form1 = Form1Description();
    EXPECT_EQ(form1.onLoad, &Form_Load);
    // Flattens the menus into one list in menu order, so a moved item fails the comparison just as
    // a wrong handler does.
    std::vector<std::pair<std::string_view, Handler>> items;
    for (const MenuDesc& menu : form1.menus)
        for (const MenuItemDesc& item : menu.items)
            items.emplace_back(item.name, item.onClick);
    EXPECT_EQ(items, (std::vector<std::pair<std::string_view, Handler>>{
                         {"SetDateTime", &SetDateTime_Click},
                         {"AlwaysOnTop", &AlwaysOnTop_Click},
                         {"ExitButton", &ExitButton_Click},
                         {"AboutButton", &AboutButton_Click}}));
    // Controls are found by name, not by position, so their order in the description may change
    // without touching this test.
    for (const ControlDesc& c : form1.controls) {
        if (c.name == "Timer1") {
            EXPECT_TRUE(c.onEvent == &Timer1_Timer && c.intervalMs == 1000);
        }
    }
    for (const ControlDesc& c : Form2Description().controls) {
        if (c.name == "Command1") {
            EXPECT_TRUE(c.onEvent == &Command1_Click && c.defaultButton);
        }
    }
}

// The reading order is also the order in which the dialog manager tabs, so each window's
// lists every control once and keeps its focusable ones in their tab order; and a control
// is read within its container, after it.
TEST(Descriptions, ReadingOrderHoldsEveryControlOnceAndKeepsTheTabOrder)
{
    for (const WindowDesc* window : {&Form1Description(), &Form2Description()}) {
        SCOPED_TRACE(window->name);
        // Looks in the current window only, since names such as Picture1 and Label1 occur in both.
        // A name that no control bears gives null.
        auto find = [&](std::string_view name) -> const ControlDesc* {
            for (const ControlDesc& c : window->controls)
                if (c.name == name)
                    return &c;
            return nullptr;
        };
        std::vector<std::string_view> read;
        // Starts below zero so that a first tab index of 0 passes the strict comparison.
        int lastTabIndex = -1;
        for (std::string_view name : window->readingOrder) {
            const ControlDesc* c = find(name);
            // Stops the whole test on an unknown name, because the lines below dereference c.
            ASSERT_NE(c, nullptr) << name;
            EXPECT_NE(c->kind, ControlKind::PeriodicTimer) << name;
            EXPECT_EQ(std::count(read.begin(), read.end(), name), 0) << name;
            // A control placed straight on the window has the window's name as its container and
            // needs no check. Any other container must already be in the list, which is what a
            // count of 1 shows.
            if (c->container != window->name) {
                EXPECT_EQ(std::count(read.begin(), read.end(), c->container), 1) << name;
            }
            if (c->takesFocus) {
                // Strictly greater, so two focusable controls of one window may not share a tab
                // index here, although TabOrder itself copes with ties.
                EXPECT_GT(c->tabIndex, lastTabIndex) << name;
                lastTabIndex = c->tabIndex;
            }
            read.push_back(name);
        }
        // The loop above proves that each listed name is a control; this one proves the reverse,
        // that each control except a timer is listed.
        for (const ControlDesc& c : window->controls) {
            if (c.kind != ControlKind::PeriodicTimer) {
                EXPECT_EQ(std::count(read.begin(), read.end(), c.name), 1) << c.name;
            }
        }
    }
}

// A screen reader keeps a frame's label for a while and asks for its text anew, so a frame
// must be live exactly where the program writes the lines it holds: once loaded, and on
// ticks before and after midnight 2000.
TEST(Descriptions, AFrameIsLiveWhereTheProgramWritesItsLines)
{
    // The first clock read gets the 1999 reading and every later one the 2000 reading, so the
    // three handler calls below cross midnight.
    FakePlatform p;
    p.clock = {LocalDateTime{.year = 1999, .month = 12, .day = 31, .dayOfWeek = std::chrono::Friday,
                             .hour = 23, .minute = 59, .second = 59},
               LocalDateTime{.year = 2000, .month = 1, .day = 1, .dayOfWeek = std::chrono::Saturday}};
    Form1Description().onLoad(p);
    Timer1_Timer(p);
    Timer1_Timer(p);
    const auto written = [&](const WindowDesc& window, std::string_view label) {
        // The closing space ends the label's name, so a search for Label1 does not also match a
        // call for a label named Label10.
        const std::string call = "SetLabelText " + std::string(window.name) + "." + std::string(label) + " ";
        return std::any_of(p.calls.begin(), p.calls.end(),
                           [&](const std::string& c) { return c.starts_with(call); });
    };
    for (const WindowDesc* window : {&Form1Description(), &Form2Description()}) {
        for (const ControlDesc& box : window->controls) {
            // Only picture boxes without a picture count as frames; the others are skipped.
            if (box.kind != ControlKind::PictureBox || box.picture != Picture::None)
                continue;
            SCOPED_TRACE(std::string(window->name) + "." + std::string(box.name));
            bool writes = false;
            // One written label is enough to make the frame count as written.
            for (const ControlDesc& c : window->controls)
                writes |= c.container == box.name && c.kind == ControlKind::Label && written(*window, c.name);
            // Equality checks both directions: a frame marked live whose labels are not written
            // fails, and so does a written one that is not marked.
            EXPECT_EQ(box.liveLines, writes);
        }
    }
}

// An inch has 1440 twips, so pixels are twips * dpi / 1440. At 96 dpi a pixel is 15 twips: 4215
// gives 281, 7 gives 0.47 and so 0, 8 gives 0.53 and so 1. At 144 dpi 735 gives exactly 73.5,
// which becomes 74.
TEST(Descriptions, TwipsRoundToTheNearestPixel)
{
    struct Case {
        int twips, dpi, pixels;
    };
    for (const Case& c : {
             Case{4215, 96, 281}, Case{14, 96, 1}, Case{7, 96, 0}, Case{8, 96, 1},
             // Halves go away from zero.
             Case{735, 144, 74}, Case{-735, 144, -74}, Case{-7, 96, 0}, Case{-8, 96, -1},
             Case{1455, 120, 121}, Case{4215, 192, 562},
             // Past what an int holds once multiplied by the dpi.
             Case{2'000'000'000, 192, 266'666'667},
         }) {
        EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
    }
}

// The result holds views, not copies, so the window's names must outlive it.
std::vector<std::string_view> TabNames(const WindowDesc& window)
{
    std::vector<std::string_view> names;
    for (const ControlDesc* c : TabOrder(window))
        names.push_back(c->name);
    return names;
}

TEST(Descriptions, TabOrderTakesTheFocusableByTabIndexAndKeepsTiesInCreationOrder)
{
    using enum ControlKind;
    // Sorted by index this gives First (1), TieA and TieB (both 2), Late (5). Label has the lowest
    // index, 0, and would lead the list if TabOrder did not drop what takes no focus. The tied
    // pair differs in kind, so kind must not decide their order.
    const std::array controls{
        ControlDesc{.name = "Late", .kind = CommandButton, .container = "Form", .tabIndex = 5, .takesFocus = true},
        ControlDesc{.name = "Label", .kind = Label, .container = "Form", .tabIndex = 0},
        ControlDesc{.name = "TieA", .kind = PictureBox, .container = "Form", .tabIndex = 2, .takesFocus = true},
        ControlDesc{.name = "TieB", .kind = CommandButton, .container = "Form", .tabIndex = 2, .takesFocus = true},
        ControlDesc{.name = "First", .kind = PictureBox, .container = "Form", .tabIndex = 1, .takesFocus = true},
    };
    const WindowDesc window{.id = WindowId::Form2, .name = "Form", .title = "", .controls = controls,
                            .readingOrder = {}, .menus = {}};
    EXPECT_EQ(TabNames(window), (std::vector<std::string_view>{"First", "TieA", "TieB", "Late"}));
}

TEST(Descriptions, TheWindowsTabThroughTheirPictureBoxesThenTheButton)
{
    // Form1's commands are menu items, not controls, so they add no tab stops.
    EXPECT_EQ(TabNames(Form1Description()), (std::vector<std::string_view>{"Picture1"}));
    EXPECT_EQ(TabNames(Form2Description()),
              (std::vector<std::string_view>{"Picture1", "Picture2", "Command1"}));
}

} // namespace
} // namespace tindrel
