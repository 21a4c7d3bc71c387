// A window's stored description: everything a backend needs to build the window, as data.
// Positions and sizes are in twips (1/1440 inch; 15 twips a pixel at 96 dpi). Left and top
// are measured from the inside of the container (a picture box's border included).
#pragma once

#include "shell/platform.h"

#include <span>
#include <string>
#include <string_view>

namespace tindrel {

class Platform;
using Handler = void (*)(Platform&);

inline constexpr int kTwipsPerPixelAt96Dpi = 15;

enum class ControlKind { PictureBox, Label, CommandButton, PeriodicTimer };

enum class FontFace { MsSansSerif, LucidaSans };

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
    int intervalMs = 0;          // timers
    Handler onEvent = nullptr;   // click of a button, tick of a timer
};

struct MenuItemDesc {
    std::string_view name;
    std::string_view caption;    // "&" marks the access key
    std::string_view shortcut;   // "Ctrl+S", or empty
    bool checkable = false;
    Handler onClick = nullptr;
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

constexpr int TwipsToPixelsAt96(int twips) { return twips / kTwipsPerPixelAt96Dpi; }

} // namespace tindrel
