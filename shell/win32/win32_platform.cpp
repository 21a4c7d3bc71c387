#include "shell/win32/win32_platform.h"

#include "about_window/form2.h"
#include "main_window/form1.h"
#include "readout/refresh.h"
#include "shell/win32/accessibility.h"
#include "shell/win32/dpi.h"
#include "shell/win32/fail.h"
#include "shell/win32/launch.h"
#include "shell/win32/resource_ids.h"
#include "shell/win32/text.h"
#include "shell/win32/tick_timer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace tindrel::win32 {

namespace {

constexpr wchar_t kFormClass[] = L"TindrelForm";
constexpr wchar_t kPictureClass[] = L"TindrelPictureBox";
constexpr wchar_t kOwnerClass[] = L"TindrelOwner";

// Menu commands and control ids stay clear of IDOK and IDCANCEL, which the dialog
// manager sends for Enter and Escape.
constexpr UINT kFirstMenuCommand = 100;
constexpr UINT kFirstControlId = 1000;

const WindowDesc& DescriptionOf(WindowId window)
{
    return window == WindowId::Form1 ? Form1Description() : Form2Description();
}

size_t IndexOf(WindowId window) { return window == WindowId::Form1 ? 0 : 1; }

const wchar_t* FaceName(FontFace face)
{
    return face == FontFace::LucidaSans ? L"Lucida Sans" : L"MS Sans Serif";
}

bool SameFont(const FontSpec& a, const FontSpec& b)
{
    return a.face == b.face && a.pointSize == b.pointSize && a.bold == b.bold &&
           a.italic == b.italic;
}

// No window sets a colour of its own: labels take the dialog face and button text.
LRESULT DialogColours(HDC dc)
{
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        if (auto picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            BITMAP size;
            GetObjectW(picture, sizeof size, &size);
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(source, picture);
            BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
        }
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        return DialogColours(reinterpret_cast<HDC>(wParam));
    case WM_LBUTTONDOWN:
        if (GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP)
            SetFocus(hwnd);
        return 0;
    case WM_GETOBJECT:
        if (auto* desc = reinterpret_cast<const ControlDesc*>(GetWindowLongPtrW(hwnd, 0)))
            if (const LRESULT answer = AnswerGetObject(hwnd, wParam, lParam, AccessibleOf(*desc)))
                return answer;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

int TwipsToPixels(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }

int FontHeight(double points, int dpi)
{
    return -MulDiv(static_cast<int>(std::lround(points * 100)), dpi, 7200);
}

namespace {

// The frame of a form: fixed single border; never a maximise box.
DWORD FormStyle(const WindowDesc& d)
{
    return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | (d.minimiseButton ? WS_MINIMIZEBOX : 0);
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

} // namespace

struct Win32Platform::Window {
    Win32Platform* platform = nullptr;
    const WindowDesc* desc = nullptr;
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
    std::vector<Command> timers;
    std::vector<TickTimer> ticks;  // one for each of timers, in the same order

    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window()
    {
        for (const Font& f : fonts)
            DeleteObject(f.handle);
        if (accelerators)
            DestroyAcceleratorTable(accelerators);
        if (logo)
            DeleteObject(logo);
    }

    HFONT FontFor(const FontSpec& wanted, int height)
    {
        for (const Font& f : fonts)
            if (SameFont(f.wanted, wanted) && f.height == height)
                return f.handle;
        HFONT font = CreateFontW(height, 0, 0, 0,
                                 wanted.bold ? FW_BOLD : FW_NORMAL, wanted.italic, FALSE, FALSE,
                                 ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FaceName(wanted.face));
        if (!font)
            FailWithLastError(L"CreateFontW");
        fonts.push_back({wanted, height, font});
        return font;
    }

    HWND ControlHwnd(std::string_view name) const
    {
        for (const Control& c : controls)
            if (c.name == name)
                return c.hwnd;
        return nullptr;
    }

    Handler HandlerFor(UINT id, const std::vector<Command>& from) const
    {
        for (const Command& c : from)
            if (c.id == id)
                return c.handler;
        return nullptr;
    }

    // The focusable control that comes first in the tab order.
    HWND FirstTabStop() const
    {
        const Control* first = nullptr;
        for (const Control& c : controls)
            if (c.desc->takesFocus && (!first || c.desc->tabIndex < first->desc->tabIndex))
                first = &c;
        return first ? first->hwnd : nullptr;
    }

    // Screen readers list a window's children, and the dialog manager tabs through them, in
    // z-order: so the z-order is the reading order, which keeps the tab order.
    void ArrangeReadingOrder() const
    {
        auto place = [this](const Control* c) {
            const auto& order = desc->readingOrder;
            return std::find(order.begin(), order.end(), c->name) - order.begin();
        };
        std::map<HWND, std::vector<const Control*>> byParent;
        for (const Control& c : controls)
            byParent[GetParent(c.hwnd)].push_back(&c);
        for (auto& [parent, siblings] : byParent) {
            std::stable_sort(siblings.begin(), siblings.end(),
                             [&](auto* a, auto* b) { return place(a) < place(b); });
            HWND after = HWND_TOP;
            for (const Control* c : siblings) {
                ::SetWindowPos(c->hwnd, after, 0, 0, 0, 0,
                               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                after = c->hwnd;
            }
        }
    }
};

Win32Platform::Win32Platform(HINSTANCE instance, EndFunction endProgram)
    : instance_(instance), endProgram_(endProgram)
{
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = &Win32Platform::FormProc;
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
    picture.cbWndExtra = sizeof(LONG_PTR);  // its description, for screen readers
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

Win32Platform::~Win32Platform()
{
    for (auto& w : windows_)
        if (w)
            DestroyWindow(w->hwnd);
    if (owner_)
        DestroyWindow(owner_);
}

void Win32Platform::Start()
{
    Window& form1 = Load(WindowId::Form1);
    ShowWindow(form1.hwnd, SW_SHOWNORMAL);
    UpdateWindow(form1.hwnd);
}

int Win32Platform::Run()
{
    MSG msg{};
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

Win32Platform::Window* Win32Platform::Find(WindowId window) const
{
    return windows_[IndexOf(window)].get();
}

HWND Win32Platform::WindowHandle(WindowId window) const
{
    const Window* w = Find(window);
    return w ? w->hwnd : nullptr;
}

HWND Win32Platform::ControlHandle(ControlId control) const
{
    const Window* w = Find(control.window);
    return w ? w->ControlHwnd(control.name) : nullptr;
}

UINT Win32Platform::CommandId(ControlId control) const
{
    if (const Window* w = Find(control.window))
        for (const Window::Command& c : w->commands)
            if (c.name == control.name)
                return c.id;
    return 0;
}

HWND Win32Platform::HiddenOwner()
{
    // Owning the About window keeps it off the taskbar; the owner is never shown, and it
    // is not the main window, which would otherwise hold the About window above itself.
    if (!owner_) {
        owner_ = CreateWindowExW(0, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 instance_, nullptr);
        if (!owner_)
            FailWithLastError(L"CreateWindowExW");
    }
    return owner_;
}

Win32Platform::Window& Win32Platform::Load(WindowId window)
{
    const WindowDesc& d = DescriptionOf(window);
    auto& slot = windows_[IndexOf(window)];
    slot = std::make_unique<Window>();
    Window& w = *slot;
    w.platform = this;
    w.desc = &d;

    std::vector<ACCEL> shortcuts;
    if (!d.menus.empty()) {
        w.menu = CreateMenu();
        UINT next = kFirstMenuCommand;
        for (const MenuDesc& menu : d.menus) {
            HMENU popup = CreatePopupMenu();
            for (const MenuItemDesc& item : menu.items) {
                const UINT command = next++;
                AppendMenuW(popup, MF_STRING, command,
                            MenuItemText(item.caption, item.shortcut).c_str());
                w.commands.push_back({item.name, command, item.onClick});
                if (auto a = AcceleratorFor(item.shortcut, static_cast<WORD>(command)))
                    shortcuts.push_back(*a);
            }
            AppendMenuW(w.menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                        Widen(menu.caption).c_str());
        }
    }
    if (!shortcuts.empty())
        w.accelerators =
            CreateAcceleratorTableW(shortcuts.data(), static_cast<int>(shortcuts.size()));

    // Created at the screen's dpi; Layout then sizes everything at the window's own.
    HWND owner = d.taskbarButton ? nullptr : HiddenOwner();
    const int screenDpi = ScreenDpi();
    HWND hwnd = CreateWindowExW(0, kFormClass, Widen(d.title).c_str(), FormStyle(d),
                                CW_USEDEFAULT, 0, TwipsToPixels(d.clientWidth, screenDpi),
                                TwipsToPixels(d.clientHeight, screenDpi), owner, w.menu,
                                instance_, &w);
    if (!hwnd)
        FailWithLastError(L"CreateWindowExW");

    UINT nextId = kFirstControlId;
    for (const ControlDesc& c : d.controls) {
        const UINT id = nextId++;
        if (c.kind == ControlKind::PeriodicTimer) {
            w.ticks.emplace_back(hwnd, id, c.intervalMs);
            w.timers.push_back({c.name, id, c.onEvent});
            continue;
        }
        HWND parent = c.container == d.name ? hwnd : w.ControlHwnd(c.container);
        const std::wstring text = Widen(c.text);
        const auto menuId = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
        HWND control = nullptr;
        switch (c.kind) {
        case ControlKind::PictureBox:
            control = CreateWindowExW(
                WS_EX_CLIENTEDGE, kPictureClass, L"",
                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS |
                    (c.takesFocus ? WS_TABSTOP : 0),
                0, 0, 0, 0, parent, menuId, instance_, nullptr);
            if (control)
                SetWindowLongPtrW(control, 0, reinterpret_cast<LONG_PTR>(&c));
            break;
        case ControlKind::Label:
            // SS_LEFT wraps at word boundaries; what falls below the label is cut off.
            control = CreateWindowExW(0, L"STATIC", text.c_str(),
                                      WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0,
                                      0, parent, menuId, instance_, nullptr);
            break;
        case ControlKind::CommandButton:
            control = CreateWindowExW(
                0, L"BUTTON", text.c_str(),
                WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                    (c.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                0, 0, 0, 0, parent, menuId, instance_, nullptr);
            w.commands.push_back({c.name, id, c.onEvent});
            if (c.defaultButton)
                w.defaultId = id;
            w.dialogKeys = true;
            break;
        case ControlKind::PeriodicTimer:
            break;
        }
        if (!control)
            FailWithLastError(L"CreateWindowExW");
        w.controls.push_back({c.name, control, &c});
    }
    Layout(w, WindowDpi(hwnd), nullptr);
    w.ArrangeReadingOrder();
    w.focus = w.FirstTabStop();

    if (d.onLoad)
        d.onLoad(*this);
    return w;
}

void Win32Platform::Layout(Window& w, int dpi, const RECT* suggested)
{
    const WindowDesc& d = *w.desc;
    const bool first = w.dpi == 0;
    w.dpi = dpi;
    auto px = [dpi](int twips) { return TwipsToPixels(twips, dpi); };

    // The fonts and the picture of the old dpi go once every control has its new ones.
    std::vector<Window::Font> oldFonts;
    oldFonts.swap(w.fonts);
    HBITMAP oldLogo = std::exchange(w.logo, nullptr);

    for (const Window::Control& c : w.controls) {
        const ControlDesc& cd = *c.desc;
        int cx = px(cd.width);
        int cy = px(cd.height);
        if (cd.kind == ControlKind::PictureBox) {
            HBITMAP picture = nullptr;
            if (cd.picture == Picture::Logo)
                picture = w.logo = LogoAtDpi(instance_, dpi);
            if (picture && cd.autoSize) {
                // The picture and the box's own border, whatever width the system gives it
                // (measured on the box at its described size: an empty one has no inside).
                BITMAP size;
                GetObjectW(picture, sizeof size, &size);
                ::SetWindowPos(c.hwnd, nullptr, 0, 0, cx, cy,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                RECT outer, inner;
                GetWindowRect(c.hwnd, &outer);
                GetClientRect(c.hwnd, &inner);
                cx = size.bmWidth + (outer.right - outer.left) - inner.right;
                cy = size.bmHeight + (outer.bottom - outer.top) - inner.bottom;
            }
            SetWindowLongPtrW(c.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture));
        }
        ::SetWindowPos(c.hwnd, nullptr, px(cd.left), px(cd.top), cx, cy,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        if (cd.kind == ControlKind::PictureBox) {
            InvalidateRect(c.hwnd, nullptr, TRUE);
            continue;
        }
        const FontSpec& wanted = SameFont(cd.font, kRegularFont) ? d.font : cd.font;
        int height = FontHeight(wanted.pointSize, dpi);
        HFONT font = w.FontFor(wanted, height);
        // A stand-in face wider than the one the label was sized for would push the end of
        // its widest text out of sight: a pixel smaller at a time until it shows whole.
        if (cd.widest) {
            const std::string widest = cd.widest();
            while (height < -1 && !ShowsWhole(c.hwnd, font, widest, cx, cy))
                font = w.FontFor(wanted, ++height);
        }
        SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    for (const Window::Font& f : oldFonts)
        DeleteObject(f.handle);
    if (oldLogo)
        DeleteObject(oldLogo);

    // The frame around the client area, at this dpi: centred when first shown, else where
    // the system suggests or where the window is.
    const int clientWidth = px(d.clientWidth);
    const int clientHeight = px(d.clientHeight);
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustFrameForDpi(frame, FormStyle(d), w.menu != nullptr, 0, dpi);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (suggested) {
        OffsetRect(&frame, suggested->left - frame.left, suggested->top - frame.top);
    } else if (first && d.placement == Placement::CentreScreen) {
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        OffsetRect(&frame, (GetSystemMetrics(SM_CXSCREEN) - width) / 2 - frame.left,
                   (GetSystemMetrics(SM_CYSCREEN) - height) / 2 - frame.top);
    } else {
        flags |= SWP_NOMOVE;
    }
    // The frame counts one line of menu bar: a second pass makes up for any difference.
    for (int pass = 0; pass < 2; ++pass) {
        ::SetWindowPos(w.hwnd, nullptr, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, flags);
        RECT client;
        GetClientRect(w.hwnd, &client);
        const int dw = clientWidth - client.right;
        const int dh = clientHeight - client.bottom;
        if (dw == 0 && dh == 0)
            break;
        if (first && d.placement == Placement::CentreScreen)
            OffsetRect(&frame, -dw / 2, -dh / 2);
        frame.right += dw;
        frame.bottom += dh;
    }
}

LRESULT CALLBACK Win32Platform::FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* w = static_cast<Window*>(created->lpCreateParams);
        w->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    }
    auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!w)
        return DefWindowProcW(hwnd, message, wParam, lParam);

    switch (message) {
    case WM_CTLCOLORSTATIC:
        return DialogColours(reinterpret_cast<HDC>(wParam));
    case WM_DPICHANGED:
        // Moved to a monitor of another dpi, or the scale was changed: everything anew
        // from the description, in the rectangle the system suggests.
        w->platform->Layout(*w, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_TIMER:
        for (size_t i = 0; i < w->ticks.size(); ++i) {
            if (w->ticks[i].id() == wParam) {
                if (w->ticks[i].Woken())
                    w->timers[i].handler(*w->platform);
                return 0;
            }
        }
        break;
    case WM_TIMECHANGE:
    case WM_SETTINGCHANGE:
        // A clock that was set, or new regional settings, show at once.
        if (message == WM_TIMECHANGE ||
            (lParam != 0 && lstrcmpiW(reinterpret_cast<LPCWSTR>(lParam), L"intl") == 0)) {
            for (size_t i = 0; i < w->ticks.size(); ++i) {
                w->ticks[i].Realign();
                w->timers[i].handler(*w->platform);
            }
        }
        break;
    case WM_COMMAND: {
        // Menu items, shortcuts and buttons. A handler may destroy this window, so
        // nothing of it is touched afterwards. Escape's IDCANCEL finds no handler.
        const UINT id = LOWORD(wParam);
        const bool click = HIWORD(wParam) <= 1;  // menu, accelerator or BN_CLICKED
        if (Handler handler = click ? w->HandlerFor(id, w->commands) : nullptr) {
            Platform& platform = *w->platform;
            handler(platform);
        }
        return 0;
    }
    case WM_GETOBJECT:
        if (const LRESULT answer = AnswerGetObject(hwnd, wParam, lParam, AccessibleOf(*w->desc)))
            return answer;
        break;
    case DM_GETDEFID:
        if (w->defaultId != 0)
            return MAKELRESULT(w->defaultId, DC_HASDEFID);
        return 0;
    case WM_ACTIVATE:
        // Keep the focus on a control, as a dialog does, rather than on the window.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd, focus))
                w->focus = focus;
        } else if (!HIWORD(wParam) && w->focus) {
            SetFocus(w->focus);
            return 0;
        }
        break;
    case WM_DESTROY:
        for (TickTimer& t : w->ticks)
            t.Stop();
        w->platform->Destroyed(w->desc->id);
        return 0;
    case WM_NCDESTROY: {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        Win32Platform* platform = w->platform;
        const WindowId id = w->desc->id;
        platform->Released(id);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32Platform::Destroyed(WindowId window)
{
    // The program ends when its last window is gone.
    const WindowId other = window == WindowId::Form1 ? WindowId::Form2 : WindowId::Form1;
    if (!Find(other))
        PostQuitMessage(0);
}

void Win32Platform::Released(WindowId window) { windows_[IndexOf(window)].reset(); }

LocalDateTime Win32Platform::ReadLocalClock() { return ReadWin32LocalClock(); }

std::string Win32Platform::LongDayName(std::chrono::weekday day) const
{
    return locale_.LongDayName(day);
}

std::string Win32Platform::ShortMonthName(int month) const
{
    return locale_.ShortMonthName(month);
}

std::string Win32Platform::LongTimeText(int hour, int minute, int second) const
{
    return locale_.LongTimeText(hour, minute, second);
}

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
    const Window* w = Find(item.window);
    const UINT id = CommandId(item);
    if (!w || !w->menu || id == 0)
        return false;
    return (GetMenuState(w->menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void Win32Platform::SetItemChecked(ControlId item, bool checked)
{
    const Window* w = Find(item.window);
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
        const std::wstring text = LaunchFailureText(commandLine, error);
        MessageBoxW(WindowHandle(WindowId::Form1), text.c_str(), Widen(kMainTitle).c_str(),
                    MB_OK | MB_ICONERROR);
    }
}

void Win32Platform::ShowModeless(WindowId window)
{
    if (Window* w = Find(window)) {
        ShowWindow(w->hwnd, SW_SHOWNORMAL);
        SetForegroundWindow(w->hwnd);
        return;
    }
    Window& w = Load(window);
    ShowWindow(w.hwnd, SW_SHOWNORMAL);
    UpdateWindow(w.hwnd);
}

void Win32Platform::UnloadWindow(WindowId window)
{
    if (Window* w = Find(window))
        DestroyWindow(w->hwnd);
}

void Win32Platform::EndProgram() { endProgram_(0); }

} // namespace tindrel::win32
