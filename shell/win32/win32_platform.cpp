#include "shell/win32/win32_platform.h"

#include "about_window/form2.h"
#include "main_window/form1.h"
#include "readout/refresh.h"
#include "shell/win32/fail.h"
#include "shell/win32/launch.h"
#include "shell/win32/resource_ids.h"
#include "shell/win32/text.h"
#include "shell/win32/tick_timer.h"

#include <algorithm>
#include <cmath>
#include <map>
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

struct Win32Platform::Window {
    Win32Platform* platform = nullptr;
    const WindowDesc* desc = nullptr;
    HWND hwnd = nullptr;
    HMENU menu = nullptr;  // destroyed with the window
    HACCEL accelerators = nullptr;
    bool dialogKeys = false;
    UINT defaultId = 0;
    HWND focus = nullptr;
    HBITMAP logo = nullptr;

    struct Font {
        FontSpec wanted;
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

    HFONT FontFor(const FontSpec& wanted, int dpi)
    {
        for (const Font& f : fonts)
            if (SameFont(f.wanted, wanted))
                return f.handle;
        HFONT font = CreateFontW(FontHeight(wanted.pointSize, dpi), 0, 0, 0,
                                 wanted.bold ? FW_BOLD : FW_NORMAL, wanted.italic, FALSE, FALSE,
                                 ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FaceName(wanted.face));
        if (!font)
            FailWithLastError(L"CreateFontW");
        fonts.push_back({wanted, font});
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

    // The dialog manager walks siblings in z-order, so the z-order follows the tab indexes.
    void ArrangeTabOrder() const
    {
        std::map<HWND, std::vector<const Control*>> byParent;
        for (const Control& c : controls)
            byParent[GetParent(c.hwnd)].push_back(&c);
        for (auto& [parent, siblings] : byParent) {
            std::stable_sort(siblings.begin(), siblings.end(), [](auto* a, auto* b) {
                return a->desc->tabIndex < b->desc->tabIndex;
            });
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

    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    auto px = [&](int twips) { return TwipsToPixels(twips, dpiX); };
    auto py = [&](int twips) { return TwipsToPixels(twips, dpiY); };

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

    // Fixed single border; never a maximise box.
    const DWORD style =
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | (d.minimiseButton ? WS_MINIMIZEBOX : 0);
    const DWORD exStyle = 0;
    const int clientWidth = px(d.clientWidth);
    const int clientHeight = py(d.clientHeight);
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, style, w.menu != nullptr, exStyle);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    int x = CW_USEDEFAULT;
    int y = 0;
    if (d.placement == Placement::CentreScreen) {
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    HWND owner = d.taskbarButton ? nullptr : HiddenOwner();
    HWND hwnd = CreateWindowExW(exStyle, kFormClass, Widen(d.title).c_str(), style, x, y, width,
                                height, owner, w.menu, instance_, &w);
    if (!hwnd)
        FailWithLastError(L"CreateWindowExW");

    // AdjustWindowRectEx counts one line of menu bar; make up for any difference.
    RECT client;
    GetClientRect(hwnd, &client);
    const int dw = clientWidth - client.right;
    const int dh = clientHeight - client.bottom;
    if (dw != 0 || dh != 0) {
        width += dw;
        height += dh;
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (d.placement == Placement::CentreScreen) {
            x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
            y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        } else {
            flags |= SWP_NOMOVE;
        }
        ::SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
    }

    const HFONT windowFont = w.FontFor(d.font, dpiY);
    UINT nextId = kFirstControlId;
    for (const ControlDesc& c : d.controls) {
        const UINT id = nextId++;
        if (c.kind == ControlKind::PeriodicTimer) {
            w.ticks.emplace_back(hwnd, id, c.intervalMs);
            w.timers.push_back({c.name, id, c.onEvent});
            continue;
        }
        HWND parent = c.container == d.name ? hwnd : w.ControlHwnd(c.container);
        int cx = px(c.width);
        int cy = py(c.height);
        const std::wstring text = Widen(c.text);
        const auto menuId = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
        HWND control = nullptr;
        switch (c.kind) {
        case ControlKind::PictureBox: {
            HBITMAP picture = nullptr;
            if (c.picture == Picture::Logo) {
                w.logo = static_cast<HBITMAP>(LoadImageW(instance_,
                                                         MAKEINTRESOURCEW(TINDREL_LOGO_BITMAP),
                                                         IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
                picture = w.logo;
            }
            if (picture && c.autoSize) {
                BITMAP size;
                GetObjectW(picture, sizeof size, &size);
                cx = size.bmWidth + 2 * GetSystemMetrics(SM_CXEDGE);
                cy = size.bmHeight + 2 * GetSystemMetrics(SM_CYEDGE);
            }
            control = CreateWindowExW(
                WS_EX_CLIENTEDGE, kPictureClass, L"",
                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS |
                    (c.takesFocus ? WS_TABSTOP : 0),
                px(c.left), py(c.top), cx, cy, parent, menuId, instance_, nullptr);
            if (control)
                SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture));
            break;
        }
        case ControlKind::Label:
            // SS_LEFT wraps at word boundaries; what falls below the label is cut off.
            control = CreateWindowExW(0, L"STATIC", text.c_str(),
                                      WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, px(c.left),
                                      py(c.top), cx, cy, parent, menuId, instance_, nullptr);
            break;
        case ControlKind::CommandButton:
            control = CreateWindowExW(
                0, L"BUTTON", text.c_str(),
                WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                    (c.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                px(c.left), py(c.top), cx, cy, parent, menuId, instance_, nullptr);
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
        if (c.kind != ControlKind::PictureBox) {
            const HFONT font = SameFont(c.font, kRegularFont) ? windowFont : w.FontFor(c.font, dpiY);
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
        w.controls.push_back({c.name, control, &c});
    }
    w.ArrangeTabOrder();
    w.focus = w.FirstTabStop();

    if (d.onLoad)
        d.onLoad(*this);
    return w;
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
