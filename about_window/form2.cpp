/*
 * Describes the About window as constant data and supplies the handler for its button. A backend
 * gets everything through Form2Description: the window record, which points to the control table
 * and the reading order. Nothing here changes at run time, so the texts are fixed and the only
 * behaviour is the click on Command1.
 */
#include "about_window/form2.h"

#include <array>
#include <string>
#include <string_view>

namespace tindrel {

// Closes this window alone; the program itself ends through ExitButton_Click, which unloads both
// windows and then calls EndProgram.
void Command1_Click(Platform& platform) { platform.UnloadWindow(Form2::Self); }

namespace {

using enum ControlKind;

// The last two values are bold and italic, in FontSpec's order.
constexpr FontSpec kTaglineFont{FontFace::LucidaSans, 8.25, false, true};
// Two lines, broken by the label; the frame cuts off the label's third.
constexpr std::string_view kTagline =
    "The Millennium is almost here...          Are your computers ready?";
// ControlDesc::widest takes a plain function returning std::string, so the constant is wrapped
// here; text and widest then cannot drift apart.
std::string Tagline() { return std::string(kTagline); }

// Entries stand in creation order, so Picture1 comes before the five labels inside it. Focus moves
// by tabIndex among the entries with takesFocus: Picture1 (0), Picture2 (3), Command1 (4). A
// control added here also needs its name in kReadingOrder and a larger size there.
constexpr std::array kControls{
    ControlDesc{.name = "Command1", .kind = CommandButton, .container = "Form2",
                .left = 3840, .top = 2040, .width = 735, .height = 375, .tabIndex = 4,
                .text = "E&xit", .defaultButton = true, .takesFocus = true,
                .onEvent = Command1_Click},
    ControlDesc{.name = "Picture2", .kind = PictureBox, .container = "Form2",
                .left = 120, .top = 120, .width = 1050, .height = 1770, .tabIndex = 3,
                .takesFocus = true, .picture = Picture::Logo, .autoSize = true,
                .accessibleName = "Tindrel"},
    ControlDesc{.name = "Picture1", .kind = PictureBox, .container = "Form2",
                .left = 1320, .top = 120, .width = 3255, .height = 1815, .tabIndex = 0,
                .takesFocus = true, .accessibleName = "Product details"},
    ControlDesc{.name = "Label5", .kind = Label, .container = "Picture1",
                .left = 120, .top = 960, .width = 2415, .height = 255, .tabIndex = 8,
                .text = "Web: www.brisvane.example"},
    ControlDesc{.name = "Label7", .kind = Label, .container = "Picture1",
                .left = 120, .top = 720, .width = 3015, .height = 255, .tabIndex = 6,
                .text = "Email: clock@brisvane.example"},
    ControlDesc{.name = "Label9", .kind = Label, .container = "Picture1",
                .left = 120, .top = 1320, .width = 2895, .height = 615, .tabIndex = 5,
                .text = kTagline, .widest = Tagline, .font = kTaglineFont},
    ControlDesc{.name = "Label1", .kind = Label, .container = "Picture1",
                .left = 120, .top = 120, .width = 2655, .height = 255, .tabIndex = 2,
                .text = "Tindrel", .font = kBoldFont},
    ControlDesc{.name = "Label3", .kind = Label, .container = "Picture1",
                .left = 120, .top = 360, .width = 2895, .height = 255, .tabIndex = 1,
                .text = "Copyright (C) 1998 Brisvane"},
    ControlDesc{.name = "Label4", .kind = Label, .container = "Form2",
                .left = 120, .top = 2160, .width = 3615, .height = 255, .tabIndex = 7,
                .text = "Freeware: share it freely, but do not sell it."},
};

// The frame's lines top to bottom, then the logo, which the frame comes before in the tab
// order, then the line beside the button.
constexpr std::array<std::string_view, 9> kReadingOrder{
    "Picture1", "Label1", "Label3", "Label7", "Label5", "Label9", "Picture2", "Label4",
    "Command1"};

// The client width of 4695 twips is 313 pixels at 96 dpi and leaves 120 twips to the right of
// Picture1 and Command1, which both end at 4575. No load handler is needed because every text is
// already in the table.
constexpr WindowDesc kForm2{
    .id = WindowId::Form2,
    .name = "Form2",
    .title = "About Tindrel",
    .clientWidth = 4695,
    .clientHeight = 2505,
    .minimiseButton = false,
    .taskbarButton = false,
    .placement = Placement::SystemDefault,
    .dialog = true,
    .controls = kControls,
    .readingOrder = kReadingOrder,
    .menus = {},
    .onLoad = nullptr,
};

} // namespace

// The record and the arrays its spans point to have static storage, so the reference stays valid
// for the whole run.
const WindowDesc& Form2Description() { return kForm2; }

} // namespace tindrel
