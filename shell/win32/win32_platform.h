// The Windows implementation of the platform: windows built from their stored
// descriptions with plain user32 and gdi32, the local clock and the user's locale.
#pragma once

#include "shell/description.h"
#include "shell/program.h"
#include "shell/win32/win32_locale.h"

#include <windows.h>

#include <array>
#include <memory>

namespace tindrel::win32 {

struct FormWindow;

class Win32Platform final : public Platform {
public:
    using EndFunction = void(WINAPI*)(UINT exitCode);

    // endProgram ends the process; tests hand in their own.
    explicit Win32Platform(HINSTANCE instance, EndFunction endProgram = &ExitProcess);
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    // Builds Form1, runs its load handler and shows it centred.
    void Start();
    // The message loop; returns the exit code once the last window is gone.
    int Run();
    // Shortcuts of the main window and the dialog keys of the About window. True when the
    // message was used up.
    bool PreTranslate(MSG& msg);

    HWND WindowHandle(WindowId window) const;  // null while the window is absent
    HWND ControlHandle(ControlId control) const;
    UINT CommandId(ControlId control) const;   // menu item or button; 0 if unknown

    LocalDateTime ReadLocalClock() override;
    const LocaleServices& Locale() const override;

    void SetLabelText(ControlId label, const std::string& text) override;
    void SetWindowTitle(WindowId window, const std::string& text) override;
    bool IsMinimised(WindowId window) override;
    bool IsItemChecked(ControlId item) override;
    void SetItemChecked(ControlId item, bool checked) override;
    NativeHandle GetNativeHandle(WindowId window) override;
    void SetWindowPos(NativeHandle window, NativeHandle insertAfter, int x, int y, int cx, int cy,
                      unsigned flags) override;
    void LaunchProgram(std::string_view commandLine) override;
    void ShowModeless(WindowId window) override;
    void UnloadWindow(WindowId window) override;
    void EndProgram() override;

private:
    FormWindow* Find(WindowId window) const;
    // Builds the window (form_window.cpp) and runs its load handler; not shown yet.
    FormWindow& Load(WindowId window);
    HWND HiddenOwner();
    // Its windows' message procedure (form_proc.cpp), which tells of a window that is being
    // destroyed and of one that is gone.
    static LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Destroyed(WindowId window);
    void Released(WindowId window);

    HINSTANCE instance_;
    EndFunction endProgram_;
    Win32Locale locale_;
    HWND owner_ = nullptr;
    std::array<std::unique_ptr<FormWindow>, kWindowCount> windows_;
};

} // namespace tindrel::win32
