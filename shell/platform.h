// The program's only window onto the windowing system, the clock and the locale.
// Handlers are written against this interface; each backend (Qt, Win32) implements it,
// and the tests implement it with a recording fake.
#pragma once

#include "shell/program.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tindrel {

// One reading of the local wall clock, whole seconds, no time zone.
struct LocalDateTime {
    int year = 0;          // four digits
    int month = 1;         // 1..12
    int day = 1;           // 1..31
    std::chrono::weekday dayOfWeek{};
    int hour = 0;          // 0..23
    int minute = 0;        // 0..59
    int second = 0;        // 0..59

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// A control, addressed the way the program's own code names it: Form1.Label1.
struct ControlId {
    WindowId window;
    std::string_view name;

    friend constexpr bool operator==(const ControlId& a, const ControlId& b)
    {
        return a.window == b.window && a.name == b.name;
    }
};

// The names the handlers use. The geometry and texts behind them live in each
// window's stored description.
namespace Form1 {
inline constexpr WindowId Self = WindowId::Form1;
inline constexpr ControlId Picture1{Self, "Picture1"};
inline constexpr ControlId Label1{Self, "Label1"};
inline constexpr ControlId Label2{Self, "Label2"};
inline constexpr ControlId Label3{Self, "Label3"};
inline constexpr ControlId Label4{Self, "Label4"};
inline constexpr ControlId Label5{Self, "Label5"};
inline constexpr ControlId Timer1{Self, "Timer1"};
inline constexpr ControlId Options{Self, "Options"};
inline constexpr ControlId SetDateTime{Self, "SetDateTime"};
inline constexpr ControlId AlwaysOnTop{Self, "AlwaysOnTop"};
inline constexpr ControlId ExitButton{Self, "ExitButton"};
inline constexpr ControlId Help{Self, "Help"};
inline constexpr ControlId AboutButton{Self, "AboutButton"};
} // namespace Form1

namespace Form2 {
inline constexpr WindowId Self = WindowId::Form2;
inline constexpr ControlId Command1{Self, "Command1"};
inline constexpr ControlId Picture1{Self, "Picture1"};
inline constexpr ControlId Picture2{Self, "Picture2"};
inline constexpr ControlId Label1{Self, "Label1"};
inline constexpr ControlId Label3{Self, "Label3"};
inline constexpr ControlId Label4{Self, "Label4"};
inline constexpr ControlId Label5{Self, "Label5"};
inline constexpr ControlId Label7{Self, "Label7"};
inline constexpr ControlId Label9{Self, "Label9"};
} // namespace Form2

// A native window handle as SetWindowPos takes it (an HWND on Windows, an X11 window id
// under Qt's xcb platform).
using NativeHandle = std::uintptr_t;

// SetWindowPos arguments with their user32 values (HWND_TOPMOST, HWND_NOTOPMOST,
// SWP_NOSIZE, SWP_NOMOVE), named apart from the macros of <windows.h>.
inline constexpr NativeHandle HwndTopmost = static_cast<NativeHandle>(-1);
inline constexpr NativeHandle HwndNoTopmost = static_cast<NativeHandle>(-2);
inline constexpr unsigned SwpNoSize = 0x0001;
inline constexpr unsigned SwpNoMove = 0x0002;

// The three texts of the user's locale that a readout needs. All texts are UTF-8.
class LocaleServices {
public:
    virtual ~LocaleServices() = default;
    virtual std::string LongDayName(std::chrono::weekday day) const = 0;
    virtual std::string ShortMonthName(int month) const = 0;  // 1..12
    virtual std::string LongTimeText(int hour, int minute, int second) const = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual LocalDateTime ReadLocalClock() = 0;
    // The user's locale, which names the days and months and writes the time of day.
    virtual const LocaleServices& Locale() const = 0;

    virtual void SetLabelText(ControlId label, const std::string& text) = 0;
    virtual void SetWindowTitle(WindowId window, const std::string& text) = 0;
    virtual bool IsMinimised(WindowId window) = 0;

    virtual bool IsItemChecked(ControlId item) = 0;
    virtual void SetItemChecked(ControlId item, bool checked) = 0;

    virtual NativeHandle GetNativeHandle(WindowId window) = 0;
    // user32's SetWindowPos; the result is of no interest to the program.
    virtual void SetWindowPos(NativeHandle window, NativeHandle insertAfter, int x, int y,
                              int cx, int cy, unsigned flags) = 0;

    // Starts a program in a normal window with the focus and returns at once. A program
    // that cannot be started is reported by the platform's own message; the clock goes on.
    virtual void LaunchProgram(std::string_view commandLine) = 0;

    virtual void ShowModeless(WindowId window) = 0;
    virtual void UnloadWindow(WindowId window) = 0;
    virtual void EndProgram() = 0;
};

} // namespace tindrel
