// The message procedures of the forms and their picture boxes: what the system tells a
// window, turned into the description's handlers.
#include "shell/win32/accessibility.h"
#include "shell/win32/form_window.h"
#include "shell/win32/win32_platform.h"

namespace tindrel::win32 {

namespace {

// No window sets a colour of its own: labels take the dialog face and button text.
LRESULT DialogColours(HDC dc)
{
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void PaintPicture(HWND box)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(box, &paint);
    if (auto picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(box, kPictureBitmapSlot))) {
        BITMAP size;
        GetObjectW(picture, sizeof size, &size);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, picture);
        BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }
    EndPaint(box, &paint);
}

// The form that the window was created for: handed over with WM_NCCREATE and kept in the
// window until WM_NCDESTROY.
FormWindow* FormOf(HWND hwnd, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    return reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// A tick of one of the form's timers; false when the timer is not the form's.
bool Tick(FormWindow& form, WPARAM timer)
{
    for (FormWindow::Timer& t : form.timers) {
        if (t.tick.id() == timer) {
            if (t.tick.Woken())
                t.handler(form.platform);
            return true;
        }
    }
    return false;
}

// A clock that was set, or new regional settings, show at once.
void TickNow(FormWindow& form)
{
    for (FormWindow::Timer& t : form.timers) {
        t.tick.Realign();
        t.handler(form.platform);
    }
}

bool RegionalSettingsChanged(LPARAM area)
{
    return area != 0 && lstrcmpiW(reinterpret_cast<LPCWSTR>(area), L"intl") == 0;
}

// Menu items, shortcuts and buttons. A handler may destroy the window, so nothing of the
// form is touched afterwards. Escape's IDCANCEL finds no handler.
void RunCommand(const FormWindow& form, WPARAM wParam)
{
    const bool click = HIWORD(wParam) <= 1;  // menu, accelerator or BN_CLICKED
    if (Handler handler = click ? form.CommandHandler(LOWORD(wParam)) : nullptr) {
        Platform& platform = form.platform;
        handler(platform);
    }
}

// The items whose mark shows whether the window is on top follow its band after each
// change of its place in the z-order, whoever made it: the program, or another program
// calling SetWindowPos on it.
void FollowOnTop(FormWindow& form, const WINDOWPOS& pos)
{
    if (pos.flags & SWP_NOZORDER)
        return;
    const bool topmost = (GetWindowLongW(form.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    for (const MenuDesc& menu : form.desc.menus)
        for (const MenuItemDesc& item : menu.items)
            if (item.markShowsOnTop)
                form.platform.SetItemChecked({form.desc.id, item.name}, topmost);
}

// Keeps the focus on a control, as a dialog does, rather than on the window; true when it
// was put back.
bool KeepFocus(FormWindow& form, WPARAM activation)
{
    if (LOWORD(activation) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(form.hwnd, focus))
            form.focus = focus;
        return false;
    }
    if (HIWORD(activation) || !form.focus)
        return false;
    SetFocus(form.focus);
    return true;
}

} // namespace

LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        PaintPicture(hwnd);
        return 0;
    case WM_CTLCOLORSTATIC:
        return DialogColours(reinterpret_cast<HDC>(wParam));
    case WM_LBUTTONDOWN:
        if (GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP)
            SetFocus(hwnd);
        return 0;
    case WM_GETOBJECT: {
        const auto* desc =
            reinterpret_cast<const ControlDesc*>(GetWindowLongPtrW(hwnd, kPictureDescriptionSlot));
        if (desc)
            if (const LRESULT answer = AnswerGetObject(hwnd, wParam, lParam, AccessibleOf(*desc)))
                return answer;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK Win32Platform::FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    FormWindow* form = FormOf(hwnd, message, lParam);
    if (!form)
        return DefWindowProcW(hwnd, message, wParam, lParam);

    switch (message) {
    case WM_CTLCOLORSTATIC:
        return DialogColours(reinterpret_cast<HDC>(wParam));
    case WM_DPICHANGED:
        // Moved to a monitor of another dpi, or the scale was changed: everything anew
        // from the description, in the rectangle the system suggests.
        LayOut(*form, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_TIMER:
        if (Tick(*form, wParam))
            return 0;
        break;
    case WM_TIMECHANGE:
        TickNow(*form);
        break;
    case WM_SETTINGCHANGE:
        if (RegionalSettingsChanged(lParam))
            TickNow(*form);
        break;
    case WM_COMMAND:
        RunCommand(*form, wParam);
        return 0;
    case WM_WINDOWPOSCHANGED:
        FollowOnTop(*form, *reinterpret_cast<const WINDOWPOS*>(lParam));
        break;
    case WM_GETOBJECT:
        if (const LRESULT answer = AnswerGetObject(hwnd, wParam, lParam, AccessibleOf(form->desc)))
            return answer;
        break;
    case DM_GETDEFID:
        return form->defaultId != 0 ? MAKELRESULT(form->defaultId, DC_HASDEFID) : 0;
    case WM_ACTIVATE:
        if (KeepFocus(*form, wParam))
            return 0;
        break;
    case WM_DESTROY:
        for (FormWindow::Timer& t : form->timers)
            t.tick.Stop();
        form->platform.Destroyed(form->desc.id);
        return 0;
    case WM_NCDESTROY: {
        // The form goes with its window.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        Win32Platform& platform = form->platform;
        const WindowId id = form->desc.id;
        platform.Released(id);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace tindrel::win32
