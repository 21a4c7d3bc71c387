// One of the program's windows as the Windows platform builds it from its stored
// description: what it holds while it is open. It is built and laid out by form_window.cpp and
// driven by the message procedure in form_proc.cpp.
#pragma once

#include "shell/description.h"
#include "shell/win32/tick_timer.h"

#include <windows.h>

#include <string_view>
#include <vector>

namespace tindrel::win32 {

class Win32Platform;

struct FormWindow {
    FormWindow(Win32Platform& platform, const WindowDesc& desc, HINSTANCE instance);
    ~FormWindow();
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    Win32Platform& platform;
    const WindowDesc& desc;
    HINSTANCE instance;
    HWND hwnd = nullptr;
    HMENU menu = nullptr;  // destroyed with the window
    HACCEL accelerators = nullptr;
    bool dialogKeys = false;
    UINT defaultId = 0;
    HWND focus = nullptr;
    HBITMAP logo = nullptr;  // at the window's dpi
    int dpi = 0;             // what the layout was made for

    struct Font {
        FontSpec wanted;
        int height;
        HFONT handle;
    };
    std::vector<Font> fonts;

    struct Control {
        std::string_view name;
        HWND hwnd;
        const ControlDesc* desc;
    };
    std::vector<Control> controls;

    struct Command {
        std::string_view name;
        UINT id;
        Handler handler;
    };
    std::vector<Command> commands;

    // A periodic timer of the description, and the handler its ticks run.
    struct Timer {
        TickTimer tick;
        Handler handler;
    };
    std::vector<Timer> timers;

    HWND ControlHwnd(std::string_view name) const;
    // The menu item, shortcut or button of that id; null for none.
    Handler CommandHandler(UINT id) const;
};

// Window creation and layout (form_window.cpp).

// The window classes of forms (with their message procedure) and picture boxes, and of
// the hidden owner of windows that have no taskbar button.
void RegisterFormClasses(HINSTANCE instance, WNDPROC formProc);
HWND CreateHiddenOwner(HINSTANCE instance);

// Creates the window with its menu, shortcuts and controls, laid out at its dpi, in
// reading order, with the focus on the first tab stop; not shown yet.
void Build(FormWindow& form, HWND owner);

// The character height of a font of that many points at that dpi, as CreateFontW takes it.
int FontHeight(double points, int dpi);

// Sizes, places and fonts every control of the window and its frame at that dpi: the
// frame centred when first laid out, else where the system suggests or where it is.
void LayOut(FormWindow& form, int dpi, const RECT* suggested);

// What a picture box keeps in its window's extra bytes for its message procedure: its
// description, for screen readers, and the bitmap it paints, which its form owns.
inline constexpr int kPictureDescriptionSlot = 0;
inline constexpr int kPictureBitmapSlot = static_cast<int>(sizeof(LONG_PTR));
inline constexpr int kPictureSlotBytes = 2 * static_cast<int>(sizeof(LONG_PTR));

// The picture box's message procedure (form_proc.cpp); the form's is the platform's.
LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace tindrel::win32
