// A window's stored description: everything a backend needs to build the window, as data.
// Positions and sizes are in twips (1/1440 inch; 15 twips a pixel at 96 dpi). Left and top
// are measured from the inside of the container (a picture box's border included).
#pragma once

#include "shell/platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel {

class Platform;
using Handler = void (*)(Platform&);

enum class ControlKind { PictureBox, Label, CommandButton, PeriodicTimer };

enum class FontFace { MsSansSerif, LucidaSans };

// The family name both systems know the face by.
constexpr std::string_view FaceName(FontFace face)
{
    return face == FontFace::LucidaSans ? "Lucida Sans" : "MS Sans Serif";
}

struct FontSpec {
    FontFace face = FontFace::MsSansSerif;
    double pointSize = 8.25;
    bool bold = false;
    bool italic = false;
};

inline constexpr FontSpec kRegularFont{};
inline constexpr FontSpec kBoldFont{FontFace::MsSansSerif, 8.25, true, false};

enum class Picture { None, Logo };

struct ControlDesc {
    std::string_view name;
    ControlKind kind;
    std::string_view container;  // the window's own name or a picture box
    int left = 0, top = 0, width = 0, height = 0;  // twips
    int tabIndex = 0;
    std::string_view text{};     // caption or fixed text; "&" marks an access key
    std::string (*widest)() = nullptr;  // a label's widest text, which must show whole
    FontSpec font{};
    bool defaultButton = false;
    bool takesFocus = false;     // picture boxes and buttons
    Picture picture = Picture::None;
    bool autoSize = false;       // a picture box that sizes itself to its picture
    std::string_view accessibleName{};  // what a screen reader calls a picture box
    // A picture box whose lines the program rewrites as it runs (the clock's): a screen
    // reader is offered them as its text, which it asks for anew each time, rather than as
    // its label, which it keeps for a while.
    bool liveLines = false;
    int intervalMs = 0;          // timers
    Handler onEvent = nullptr;   // click of a button, tick of a timer
};

struct MenuItemDesc {
    std::string_view name;
    std::string_view caption;    // "&" marks the access key
    std::string_view shortcut;   // "Ctrl+S", or empty
    bool checkable = false;
    Handler onClick = nullptr;
    // The mark shows whether the window is on top, also when the window manager or another
    // program put it there or took it off: the backend keeps the two in step.
    bool markShowsOnTop = false;
};

struct MenuDesc {
    std::string_view name;
    std::string_view caption;
    std::span<const MenuItemDesc> items;
};

enum class Placement { CentreScreen, SystemDefault };

struct WindowDesc {
    WindowId id;
    std::string_view name;
    std::string_view title;
    int clientWidth = 0, clientHeight = 0;  // twips
    bool minimiseButton = false;
    bool taskbarButton = true;
    Placement placement = Placement::SystemDefault;
    FontSpec font{};
    bool dialog = false;         // read by a screen reader as a dialog, its texts when it opens
    std::span<const ControlDesc> controls;  // in creation order
    std::span<const std::string_view> readingOrder;  // every control as it is read on screen
    std::span<const MenuDesc> menus;
    Handler onLoad = nullptr;
};

// Twips to pixels at that many dots per inch, to the nearest pixel with halves away from
// zero, as Windows' MulDiv rounds: at 96 dpi every described size is a whole number of
// pixels, and at the other scales the Windows layout has always had these.
constexpr int TwipsToPixels(int twips, int dpi = 96)
{
    const std::int64_t scaled = std::int64_t{twips} * dpi;
    constexpr std::int64_t inch = 1440;
    return static_cast<int>(scaled >= 0 ? (scaled + inch / 2) / inch : (scaled - inch / 2) / inch);
}

// The control of that name in the window, or null.
constexpr const ControlDesc* FindControl(const WindowDesc& window, std::string_view name)
{
    for (const ControlDesc& c : window.controls)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Where the control is read in its window; one that is not listed comes after all.
constexpr std::size_t ReadingPlace(const WindowDesc& window, std::string_view name)
{
    const auto& order = window.readingOrder;
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), name) - order.begin());
}

// The controls that take the focus, in tab order; the first has it when the window opens.
inline std::vector<const ControlDesc*> TabOrder(const WindowDesc& window)
{
    std::vector<const ControlDesc*> order;
    for (const ControlDesc& c : window.controls)
        if (c.takesFocus)
            order.push_back(&c);
    std::stable_sort(order.begin(), order.end(),
                     [](const ControlDesc* a, const ControlDesc* b) { return a->tabIndex < b->tabIndex; });
    return order;
}

} // namespace tindrel
