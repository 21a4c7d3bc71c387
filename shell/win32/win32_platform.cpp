/*
 * Keeps one slot per window, filled by Load and emptied by Released, and answers the program's
 * calls by looking the window up there. Start loads and shows Form1, then Run pumps messages,
 * offering each one to PreTranslate before ordinary dispatch. Calls that name a window or control
 * resolve it afresh through Find, so one aimed at an absent window does nothing or returns null,
 * zero or false. The loop ends once Destroyed sees that no other window remains and posts the quit
 * message.
 */
#include "shell/win32/win32_platform.h"

#include "shell/program_windows.h"
#include "shell/win32/form_window.h"
#include "shell/win32/launch.h"
#include "shell/win32/text.h"

namespace tindrel::win32 {

Win32Platform::Win32Platform(HINSTANCE instance, EndFunction endProgram)
    : instance_(instance), endProgram_(endProgram)
{
    RegisterFormClasses(instance, &Win32Platform::FormProc);
}

Win32Platform::~Win32Platform()
{
    // DestroyWindow runs the message procedure before it returns, which may empty the slot. The
    // array itself keeps its size, so the loop stays valid.
    for (auto& w : windows_)
        if (w)
            DestroyWindow(w->hwnd);
    // Goes last, because destroying an owner window also destroys the windows it owns.
    if (owner_)
        DestroyWindow(owner_);
}

void Win32Platform::Start()
{
    FormWindow& form1 = Load(WindowId::Form1);
    ShowWindow(form1.hwnd, SW_SHOWNORMAL);
    UpdateWindow(form1.hwnd);
}

int Win32Platform::Run()
{
    MSG msg{};
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (PreTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

bool Win32Platform::PreTranslate(MSG& msg)
{
    // The first window that is the message's target or its ancestor decides alone. Messages with
    // no window are left to normal dispatch.
    for (auto& w : windows_) {
        if (!w || !msg.hwnd)
            continue;
        HWND hwnd = w->hwnd;
        if (msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd))
            continue;
        // A shortcut acts only while its own window has the keyboard.
        if (w->accelerators && TranslateAcceleratorW(hwnd, w->accelerators, &msg))
            return true;
        return w->dialogKeys && IsDialogMessageW(hwnd, &msg);
    }
    return false;
}

FormWindow* Win32Platform::Find(WindowId window) const
{
    return windows_[SlotOf(window)].get();
}

HWND Win32Platform::WindowHandle(WindowId window) const
{
    const FormWindow* w = Find(window);
    return w ? w->hwnd : nullptr;
}

HWND Win32Platform::ControlHandle(ControlId control) const
{
    const FormWindow* w = Find(control.window);
    return w ? w->ControlHwnd(control.name) : nullptr;
}

UINT Win32Platform::CommandId(ControlId control) const
{
    if (const FormWindow* w = Find(control.window))
        for (const FormWindow::Command& c : w->commands)
            if (c.name == control.name)
                return c.id;
    return 0;
}

HWND Win32Platform::HiddenOwner()
{
    // Owning the About window keeps it off the taskbar; the owner is never shown, and it
    // is not the main window, which would otherwise hold the About window above itself.
    if (!owner_)
        owner_ = CreateHiddenOwner(instance_);
    return owner_;
}

FormWindow& Win32Platform::Load(WindowId window)
{
    const WindowDesc& d = DescriptionOf(window);
    auto& slot = windows_[SlotOf(window)];
    // The slot is filled before Build and the load handler run, so lookups made by that handler
    // find the window. Assigning frees any earlier occupant, and ShowModeless loads only after
    // Find returned null.
    slot = std::make_unique<FormWindow>(*this, d, instance_);
    Build(*slot, d.taskbarButton ? nullptr : HiddenOwner());
    if (d.onLoad)
        d.onLoad(*this);
    return *slot;
}

void Win32Platform::Destroyed(WindowId window)
{
    // The program ends when its last window is gone.
    const WindowId other = window == WindowId::Form1 ? WindowId::Form2 : WindowId::Form1;
    // Looks only at the other slot, since this window's own may still be filled. With both open,
    // closing Form1 posts nothing; closing Form2 after Form1's slot is emptied does. This pairing
    // holds for two windows only.
    if (!Find(other))
        PostQuitMessage(0);
}

// Frees the FormWindow, so pointers from Find and references from Load are dead afterwards.
void Win32Platform::Released(WindowId window) { windows_[SlotOf(window)].reset(); }

LocalDateTime Win32Platform::ReadLocalClock() { return ReadWin32LocalClock(); }

const LocaleServices& Win32Platform::Locale() const { return locale_; }

void Win32Platform::SetLabelText(ControlId label, const std::string& text)
{
    if (HWND control = ControlHandle(label))
        SetWindowTextW(control, Widen(text).c_str());
}

void Win32Platform::SetWindowTitle(WindowId window, const std::string& text)
{
    if (HWND hwnd = WindowHandle(window))
        SetWindowTextW(hwnd, Widen(text).c_str());
}

bool Win32Platform::IsMinimised(WindowId window)
{
    HWND hwnd = WindowHandle(window);
    return hwnd && IsIconic(hwnd);
}

bool Win32Platform::IsItemChecked(ControlId item)
{
    const FormWindow* w = Find(item.window);
    const UINT id = CommandId(item);
    if (!w || !w->menu || id == 0)
        return false;
    return (GetMenuState(w->menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void Win32Platform::SetItemChecked(ControlId item, bool checked)
{
    const FormWindow* w = Find(item.window);
    const UINT id = CommandId(item);
    if (w && w->menu && id != 0)
        CheckMenuItem(w->menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

NativeHandle Win32Platform::GetNativeHandle(WindowId window)
{
    return reinterpret_cast<NativeHandle>(WindowHandle(window));
}

void Win32Platform::SetWindowPos(NativeHandle window, NativeHandle insertAfter, int x, int y,
                                 int cx, int cy, unsigned flags)
{
    (void)::SetWindowPos(reinterpret_cast<HWND>(window), reinterpret_cast<HWND>(insertAfter), x,
                         y, cx, cy, flags);
}

void Win32Platform::LaunchProgram(std::string_view commandLine)
{
    // A start that fails is reported and the clock keeps running.
    if (const DWORD error = StartProgram(commandLine)) {
        // Zero means the program started, so this runs only on an error code. MessageBoxW pumps
        // messages in its own loop, where PreTranslate is not called.
        const std::wstring text = LaunchFailureText(commandLine, error);
        MessageBoxW(WindowHandle(WindowId::Form1), text.c_str(), Widen(kProgramName).c_str(),
                    MB_OK | MB_ICONERROR);
    }
}

void Win32Platform::ShowModeless(WindowId window)
{
    // A window already open is restored and brought forward; its load handler does not run again.
    if (FormWindow* w = Find(window)) {
        ShowWindow(w->hwnd, SW_SHOWNORMAL);
        SetForegroundWindow(w->hwnd);
        return;
    }
    FormWindow& w = Load(window);
    ShowWindow(w.hwnd, SW_SHOWNORMAL);
    UpdateWindow(w.hwnd);
}

void Win32Platform::UnloadWindow(WindowId window)
{
    // The slot may already be empty when DestroyWindow returns, so w must not be used after it.
    if (FormWindow* w = Find(window))
        DestroyWindow(w->hwnd);
}

// With the default ExitProcess this does not return, and the platform's destructor does not run.
void Win32Platform::EndProgram() { endProgram_(0); }

} // namespace tindrel::win32
