/*
 * Holds the main window as constant data, together with the menu handlers that the data points to.
 * A backend gets the description from Form1Description, builds the controls and menus from it, and
 * calls back through its function pointers: Form_Load at load, Timer1_Timer on a tick, and the
 * click handlers defined here. The handlers keep no state of their own and act only through the
 * Platform they are given. Names tie the two sides together, so each name in the tables must match
 * its ControlId in shell/platform.h.
 */
#include "main_window/form1.h"

#include "main_window/module1.h"
#include "readout/readout.h"
#include "readout/refresh.h"
#include "shell/program.h"

#include <array>

namespace tindrel {

void SetDateTime_Click(Platform& platform) { platform.LaunchProgram(kDateTimeSettingsCommand); }

void AlwaysOnTop_Click(Platform& platform)
{
    // The check mark is the on-top state; it changes before the window is placed.
    const bool on = !platform.IsItemChecked(Form1::AlwaysOnTop);
    // The old state is read from the mark, not from a flag kept here, because the backend also
    // changes the mark when the window manager moves the window in or out of the on-top band.
    platform.SetItemChecked(Form1::AlwaysOnTop, on);
    Module1::SetAlwaysOnTop(platform, platform.GetNativeHandle(Form1::Self), on);
}

void ExitButton_Click(Platform& platform)
{
    // Both windows are unloaded before the program ends. Form2 is unloaded without asking whether
    // it was ever opened, so a backend must accept that call for a window that is not open.
    platform.UnloadWindow(Form1::Self);
    platform.UnloadWindow(Form2::Self);
    platform.EndProgram();
}

void AboutButton_Click(Platform& platform) { platform.ShowModeless(Form2::Self); }

namespace {

// The widest count line until 2099: its last second, five-digit days, two-digit fields.
std::string WidestCountLine()
{
    using namespace std::chrono;
    // DaysToTarget gives -36524 for this date, hence the five digits.
    return CountLineOf(ComputeCountFields(
        LocalDateTime{.year = 2099, .month = 12, .day = 31, .dayOfWeek = Thursday,
                      .hour = 23, .minute = 59, .second = 59}));
}

using enum ControlKind;

// Array order is creation order, so Picture1 stands before the labels it contains. Only Picture1
// takes the focus, so TabOrder returns it alone whatever tabIndex the labels have. Label1, Label2
// and Label4 have no text here; RefreshDisplay fills them.
constexpr std::array kControls{
    ControlDesc{.name = "Picture1", .kind = PictureBox, .container = "Form1",
                .left = 120, .top = 0, .width = 3975, .height = 1455, .tabIndex = 0,
                .takesFocus = true, .accessibleName = "Clock", .liveLines = true},
    // As wide as the lines above it: at 3615 twips a count line with four-digit days and
    // two-digit fields is a pixel too wide for "MS Sans Serif" and loses its seconds.
    ControlDesc{.name = "Label2", .kind = Label, .container = "Picture1",
                .left = 120, .top = 960, .width = 3735, .height = 255, .tabIndex = 4,
                .widest = WidestCountLine},
    ControlDesc{.name = "Label1", .kind = Label, .container = "Picture1",
                .left = 120, .top = 360, .width = 3735, .height = 255, .tabIndex = 3},
    ControlDesc{.name = "Label3", .kind = Label, .container = "Picture1",
                .left = 120, .top = 120, .width = 3615, .height = 255, .tabIndex = 2,
                .text = "Current Date and Time:", .font = kBoldFont},
    ControlDesc{.name = "Label4", .kind = Label, .container = "Picture1",
                .left = 120, .top = 720, .width = 3735, .height = 255, .tabIndex = 1,
                .font = kBoldFont},
    ControlDesc{.name = "Timer1", .kind = PeriodicTimer, .container = "Form1",
                .intervalMs = 1000, .onEvent = Timer1_Timer},
    ControlDesc{.name = "Label5", .kind = Label, .container = "Form1",
                .left = 240, .top = 1560, .width = 3735, .height = 255, .tabIndex = 5,
                .text = "Brisvane - www.brisvane.example"},
};

// Top to bottom: the panel's four lines, then the credit line.
constexpr std::array<std::string_view, 6> kReadingOrder{
    "Picture1", "Label3", "Label1", "Label4", "Label2", "Label5"};

constexpr std::array kOptionsItems{
    MenuItemDesc{"SetDateTime", "&Set Date and Time", "Ctrl+S", false, SetDateTime_Click},
    MenuItemDesc{.name = "AlwaysOnTop", .caption = "&Always on top", .shortcut = "Ctrl+A",
                 .checkable = true, .onClick = AlwaysOnTop_Click, .markShowsOnTop = true},
    MenuItemDesc{"ExitButton", "E&xit", "", false, ExitButton_Click},
};

constexpr std::array kHelpItems{
    MenuItemDesc{"AboutButton", "&About", "", false, AboutButton_Click},
};

constexpr std::array kMenus{
    MenuDesc{"Options", "&Options", kOptionsItems},
    MenuDesc{"Help", "&Help", kHelpItems},
};

// The spans only point at the arrays above, which must therefore have static storage. The client
// area is 281 by 126 pixels at 96 dpi.
constexpr WindowDesc kForm1{
    .id = WindowId::Form1,
    .name = "Form1",
    .title = kProgramName,
    .clientWidth = 4215,
    .clientHeight = 1890,
    .minimiseButton = true,
    .taskbarButton = true,
    .placement = Placement::CentreScreen,
    .controls = kControls,
    .readingOrder = kReadingOrder,
    .menus = kMenus,
    .onLoad = Form_Load,
};

} // namespace

const WindowDesc& Form1Description() { return kForm1; }

} // namespace tindrel
