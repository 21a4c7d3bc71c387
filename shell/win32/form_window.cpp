// Window creation and layout: a form, its menu and its controls made from the stored
// description, and laid out in pixels at the window's dpi.
#include "shell/win32/form_window.h"

#include "shell/win32/dpi.h"
#include "shell/win32/fail.h"
#include "shell/win32/resource_ids.h"
#include "shell/win32/text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace tindrel::win32 {

namespace {

constexpr wchar_t kFormClass[] = L"TindrelForm";
constexpr wchar_t kPictureClass[] = L"TindrelPictureBox";
constexpr wchar_t kOwnerClass[] = L"TindrelOwner";

// Menu commands and control ids stay clear of IDOK and IDCANCEL, which the dialog
// manager sends for Enter and Escape.
constexpr UINT kFirstMenuCommand = 100;
constexpr UINT kFirstControlId = 1000;

bool SameFont(const FontSpec& a, const FontSpec& b)
{
    return a.face == b.face && a.pointSize == b.pointSize && a.bold == b.bold &&
           a.italic == b.italic;
}

// The frame of a form: fixed single border; never a maximise box.
DWORD FormStyle(const WindowDesc& d)
{
    return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | (d.minimiseButton ? WS_MINIMIZEBOX : 0);
}

HFONT FontFor(FormWindow& form, const FontSpec& wanted, int height)
{
    for (const FormWindow::Font& f : form.fonts)
        if (SameFont(f.wanted, wanted) && f.height == height)
            return f.handle;
    HFONT font = CreateFontW(height, 0, 0, 0, wanted.bold ? FW_BOLD : FW_NORMAL, wanted.italic,
                             FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Widen(FaceName(wanted.face)).c_str());
    if (!font)
        FailWithLastError(L"CreateFontW");
    form.fonts.push_back({wanted, height, font});
    return font;
}

// The menu bar with a command for each item; returns the items' shortcuts.
std::vector<ACCEL> CreateMenuBar(FormWindow& form)
{
    std::vector<ACCEL> shortcuts;
    if (form.desc.menus.empty())
        return shortcuts;
    form.menu = CreateMenu();
    UINT next = kFirstMenuCommand;
    for (const MenuDesc& menu : form.desc.menus) {
        HMENU popup = CreatePopupMenu();
        for (const MenuItemDesc& item : menu.items) {
            const UINT command = next++;
            AppendMenuW(popup, MF_STRING, command, MenuItemText(item.caption, item.shortcut).c_str());
            form.commands.push_back({item.name, command, item.onClick});
            if (auto a = AcceleratorFor(item.shortcut, static_cast<WORD>(command)))
                shortcuts.push_back(*a);
        }
        AppendMenuW(form.menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                    Widen(menu.caption).c_str());
    }
    return shortcuts;
}

// Created at the screen's dpi; LayOut then sizes everything at the window's own.
void CreateFrame(FormWindow& form, HWND owner)
{
    const WindowDesc& d = form.desc;
    const int screenDpi = ScreenDpi();
    // The window procedure learns of the form from the creation data (WM_NCCREATE).
    if (!CreateWindowExW(0, kFormClass, Widen(d.title).c_str(), FormStyle(d), CW_USEDEFAULT, 0,
                         TwipsToPixels(d.clientWidth, screenDpi),
                         TwipsToPixels(d.clientHeight, screenDpi), owner, form.menu,
                         form.instance, &form))
        FailWithLastError(L"CreateWindowExW");
}

// The control's window, at no size yet; buttons become the form's commands.
HWND CreateControl(FormWindow& form, const ControlDesc& c, UINT id)
{
    HWND parent = c.container == form.desc.name ? form.hwnd : form.ControlHwnd(c.container);
    const std::wstring text = Widen(c.text);
    const auto menuId = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
    switch (c.kind) {
    case ControlKind::PictureBox: {
        HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, kPictureClass, L"",
                                   WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS |
                                       (c.takesFocus ? WS_TABSTOP : 0),
                                   0, 0, 0, 0, parent, menuId, form.instance, nullptr);
        if (box)
            SetWindowLongPtrW(box, kPictureDescriptionSlot, reinterpret_cast<LONG_PTR>(&c));
        return box;
    }
    case ControlKind::Label:
        // SS_LEFT wraps at word boundaries; what falls below the label is cut off.
        return CreateWindowExW(0, L"STATIC", text.c_str(),
                               WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, parent,
                               menuId, form.instance, nullptr);
    case ControlKind::CommandButton: {
        HWND button = CreateWindowExW(0, L"BUTTON", text.c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                          (c.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                      0, 0, 0, 0, parent, menuId, form.instance, nullptr);
        form.commands.push_back({c.name, id, c.onEvent});
        if (c.defaultButton)
            form.defaultId = id;
        form.dialogKeys = true;
        return button;
    }
    case ControlKind::PeriodicTimer:
        break;
    }
    return nullptr;
}

void CreateControls(FormWindow& form)
{
    UINT id = kFirstControlId;
    for (const ControlDesc& c : form.desc.controls) {
        if (c.kind == ControlKind::PeriodicTimer) {
            form.timers.push_back({TickTimer(form.hwnd, id, c.intervalMs), c.onEvent});
        } else if (HWND control = CreateControl(form, c, id)) {
            form.controls.push_back({c.name, control, &c});
        } else {
            FailWithLastError(L"CreateWindowExW");
        }
        ++id;
    }
}

// Screen readers list a window's children, and the dialog manager tabs through them, in
// z-order: so the z-order is the reading order, which keeps the tab order.
void ArrangeReadingOrder(const FormWindow& form)
{
    auto place = [&form](const FormWindow::Control* c) { return ReadingPlace(form.desc, c->name); };
    std::map<HWND, std::vector<const FormWindow::Control*>> byParent;
    for (const FormWindow::Control& c : form.controls)
        byParent[GetParent(c.hwnd)].push_back(&c);
    for (auto& [parent, siblings] : byParent) {
        std::stable_sort(siblings.begin(), siblings.end(),
                         [&](auto* a, auto* b) { return place(a) < place(b); });
        HWND after = HWND_TOP;
        for (const FormWindow::Control* c : siblings) {
            ::SetWindowPos(c->hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            after = c->hwnd;
        }
    }
}

// The focusable control that comes first in the tab order.
HWND FirstTabStop(const FormWindow& form)
{
    const std::vector<const ControlDesc*> order = TabOrder(form.desc);
    return order.empty() ? nullptr : form.ControlHwnd(order.front()->name);
}

// Whether the label shows all of the text in that font: wrapped as the label wraps it, within
// its width and the part of its height that its container does not cut off.
bool ShowsWhole(HWND label, HFONT font, std::string_view text, int width, int height)
{
    const std::wstring wide = Widen(text);
    RECT container;
    GetClientRect(GetParent(label), &container);
    RECT place;
    GetWindowRect(label, &place);
    MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&place), 2);
    const int visible = std::min(height, static_cast<int>(container.bottom - place.top));
    RECT needed{0, 0, width, 0};
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return needed.right <= width && needed.bottom <= visible;
}

// The box's picture at the form's dpi; returns the box's outer size: the picture and the
// box's own border, whatever width the system gives it, where the box sizes itself.
SIZE SetPicture(FormWindow& form, const FormWindow::Control& box, SIZE described)
{
    HBITMAP picture = nullptr;
    if (box.desc->picture == Picture::Logo)
        picture = form.logo = LogoAtDpi(form.instance, form.dpi);
    SetWindowLongPtrW(box.hwnd, kPictureBitmapSlot, reinterpret_cast<LONG_PTR>(picture));
    if (!picture || !box.desc->autoSize)
        return described;
    // Measured on the box at its described size: an empty one has no inside.
    BITMAP size;
    GetObjectW(picture, sizeof size, &size);
    ::SetWindowPos(box.hwnd, nullptr, 0, 0, described.cx, described.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT outer, inner;
    GetWindowRect(box.hwnd, &outer);
    GetClientRect(box.hwnd, &inner);
    return {size.bmWidth + (outer.right - outer.left) - inner.right,
            size.bmHeight + (outer.bottom - outer.top) - inner.bottom};
}

// The label's font at the form's dpi. A stand-in face wider than the one the label was
// sized for would push the end of its widest text out of sight: a pixel smaller at a time
// until it shows whole.
void SetFont(FormWindow& form, const FormWindow::Control& label, SIZE size)
{
    const ControlDesc& cd = *label.desc;
    const FontSpec& wanted = SameFont(cd.font, kRegularFont) ? form.desc.font : cd.font;
    int height = FontHeight(wanted.pointSize, form.dpi);
    HFONT font = FontFor(form, wanted, height);
    if (cd.widest) {
        const std::string widest = cd.widest();
        while (height < -1 && !ShowsWhole(label.hwnd, font, widest, size.cx, size.cy))
            font = FontFor(form, wanted, ++height);
    }
    SendMessageW(label.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void LayOutControl(FormWindow& form, const FormWindow::Control& c)
{
    const ControlDesc& cd = *c.desc;
    auto px = [&form](int twips) { return TwipsToPixels(twips, form.dpi); };
    SIZE size{px(cd.width), px(cd.height)};
    if (cd.kind == ControlKind::PictureBox)
        size = SetPicture(form, c, size);
    ::SetWindowPos(c.hwnd, nullptr, px(cd.left), px(cd.top), size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (cd.kind == ControlKind::PictureBox)
        InvalidateRect(c.hwnd, nullptr, TRUE);
    else
        SetFont(form, c, size);
}

// The size of the frame around the described client area at the form's dpi, as the system
// measures it: its frame for that dpi, which counts one line of menu bar, made up until
// the system's own client area for it is the described one.
SIZE FrameSize(const FormWindow& form)
{
    const WindowDesc& d = form.desc;
    const LONG clientWidth = TwipsToPixels(d.clientWidth, form.dpi);
    const LONG clientHeight = TwipsToPixels(d.clientHeight, form.dpi);
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustFrameForDpi(frame, FormStyle(d), form.menu != nullptr, 0, form.dpi);
    for (int pass = 0; pass < 2; ++pass) {
        RECT client = frame;
        SendMessageW(form.hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
        const LONG dw = clientWidth - (client.right - client.left);
        const LONG dh = clientHeight - (client.bottom - client.top);
        if (dw == 0 && dh == 0)
            break;
        frame.right += dw;
        frame.bottom += dh;
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The middle of the work area of the window's monitor, as the system centres its own
// dialogs.
POINT Centred(HWND hwnd, SIZE frame)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    return {area.left + (area.right - area.left - frame.cx) / 2,
            area.top + (area.bottom - area.top - frame.cy) / 2};
}

// The frame, sized and placed in one move: a second could cross the window manager's
// answer to the first, which Wine then takes for the manager's own.
void PlaceFrame(FormWindow& form, const RECT* suggested, bool centre)
{
    const SIZE size = FrameSize(form);
    POINT place{};
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (suggested)
        place = {suggested->left, suggested->top};
    else if (centre)
        place = Centred(form.hwnd, size);
    else
        flags |= SWP_NOMOVE;
    ::SetWindowPos(form.hwnd, nullptr, place.x, place.y, size.cx, size.cy, flags);
}

} // namespace

int FontHeight(double points, int dpi)
{
    return -MulDiv(static_cast<int>(std::lround(points * 100)), dpi, 7200);
}

FormWindow::FormWindow(Win32Platform& p, const WindowDesc& d, HINSTANCE i)
    : platform(p), desc(d), instance(i)
{
}

FormWindow::~FormWindow()
{
    for (const Font& f : fonts)
        DeleteObject(f.handle);
    if (accelerators)
        DestroyAcceleratorTable(accelerators);
    if (logo)
        DeleteObject(logo);
}

HWND FormWindow::ControlHwnd(std::string_view name) const
{
    for (const Control& c : controls)
        if (c.name == name)
            return c.hwnd;
    return nullptr;
}

Handler FormWindow::CommandHandler(UINT id) const
{
    for (const Command& c : commands)
        if (c.id == id)
            return c.handler;
    return nullptr;
}

void RegisterFormClasses(HINSTANCE instance, WNDPROC formProc)
{
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = formProc;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(TINDREL_ICON_GROUP));
    form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(TINDREL_ICON_GROUP),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    form.lpszClassName = kFormClass;

    WNDCLASSEXW picture{};
    picture.cbSize = sizeof picture;
    picture.lpfnWndProc = &PictureProc;
    picture.hInstance = instance;
    picture.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    picture.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    picture.cbWndExtra = kPictureSlotBytes;
    picture.lpszClassName = kPictureClass;

    WNDCLASSEXW owner{};
    owner.cbSize = sizeof owner;
    owner.lpfnWndProc = &DefWindowProcW;
    owner.hInstance = instance;
    owner.lpszClassName = kOwnerClass;

    for (const WNDCLASSEXW* c : {&form, &picture, &owner})
        if (!RegisterClassExW(c) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            FailWithLastError(L"RegisterClassExW");
}

HWND CreateHiddenOwner(HINSTANCE instance)
{
    HWND owner = CreateWindowExW(0, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 instance, nullptr);
    if (!owner)
        FailWithLastError(L"CreateWindowExW");
    return owner;
}

void Build(FormWindow& form, HWND owner)
{
    std::vector<ACCEL> shortcuts = CreateMenuBar(form);
    if (!shortcuts.empty())
        form.accelerators =
            CreateAcceleratorTableW(shortcuts.data(), static_cast<int>(shortcuts.size()));
    CreateFrame(form, owner);
    CreateControls(form);
    LayOut(form, WindowDpi(form.hwnd), nullptr);
    ArrangeReadingOrder(form);
    form.focus = FirstTabStop(form);
}

void LayOut(FormWindow& form, int dpi, const RECT* suggested)
{
    const bool first = form.dpi == 0;
    form.dpi = dpi;
    // The fonts and the picture of the old dpi go once every control has its new ones.
    std::vector<FormWindow::Font> oldFonts;
    oldFonts.swap(form.fonts);
    HBITMAP oldLogo = std::exchange(form.logo, nullptr);
    for (const FormWindow::Control& c : form.controls)
        LayOutControl(form, c);
    for (const FormWindow::Font& f : oldFonts)
        DeleteObject(f.handle);
    if (oldLogo)
        DeleteObject(oldLogo);
    PlaceFrame(form, suggested, first && form.desc.placement == Placement::CentreScreen);
}

} // namespace tindrel::win32
