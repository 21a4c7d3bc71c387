// Lists the visible top-level windows of the running Wine session and the controls inside
// them, one line each, for the end-to-end tests: Wine has no accessibility interface, and
// X only shows the top-level windows. Reads window data the way any Windows tool can,
// from another process, without sending the program a message.
//
// Each line, tab-separated:
//   kind (window|control), handle, parent handle, class, style, extended style,
//   x, y, width, height (screen for windows, parent's client area for controls),
//   client width, client height, text (UTF-8)
//
// Three more commands:
//   window_probe extents
//     reads lines "face<TAB>height<TAB>weight<TAB>italic<TAB>text" (height as CreateFontW
//     takes it, italic 0 or 1, UTF-8) and prints "width<TAB>height" of each text in that
//     font, as GetTextExtentPoint32W measures it in this Wine session.
//   window_probe dpichanged TITLE DPI
//     sends WM_DPICHANGED to the visible top-level window of that title, as Windows does
//     when the window moves to a monitor of that dpi: the suggested rectangle keeps the
//     window's top-left corner and scales its size by DPI over the screen's dpi. Prints
//     that rectangle: "x<TAB>y<TAB>width<TAB>height".
//   window_probe timechange
//     broadcasts WM_TIMECHANGE, as the system does when the clock or the zone was set.
//   window_probe msaa TITLE
//     what a screen reader reads of the visible top-level window of that title, through
//     MSAA (oleacc) from this process: one line for the window object, one for its client
//     area, then each control depth first in the order MSAA lists them, and the menu bar:
//     "depth<TAB>role<TAB>name<TAB>states<TAB>description", the description's line ends
//     written as "\n". An object MSAA cannot give is a line "depth<TAB>error<TAB>what<TAB>
//     HRESULT".
//   window_probe focus TITLE
//     the object that has the keyboard focus in that window, as a screen reader finds it
//     when the focus moves there: "role<TAB>name<TAB>states".
//   window_probe events TITLE SECONDS
//     the accessibility events that the program of that window raises in that time, as a
//     screen reader hears them: "event<TAB>class of the window<TAB>count", one line each.
//   window_probe topmost TITLE on|off
//     puts the visible top-level window of that title into the band of always-on-top
//     windows or takes it out, as a tool that keeps windows on top does: SetWindowPos with
//     HWND_TOPMOST or HWND_NOTOPMOST, from this process, without activating it.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                        size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                        size);
    return out;
}

std::wstring TextOf(HWND hwnd)
{
    // For another process's window this reads the stored text; no WM_GETTEXT is sent.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(),
                                                   static_cast<int>(text.size()))));
    return text;
}

void Print(const char* kind, HWND hwnd, HWND parent)
{
    wchar_t cls[256] = {};
    GetClassNameW(hwnd, cls, 256);
    RECT r{};
    GetWindowRect(hwnd, &r);
    if (parent)
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    RECT client{};
    GetClientRect(hwnd, &client);
    std::printf("%s\t%p\t%p\t%s\t%08lx\t%08lx\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%s\n", kind,
                static_cast<void*>(hwnd), static_cast<void*>(parent), Utf8(cls).c_str(),
                static_cast<unsigned long>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), r.left, r.top,
                r.right - r.left, r.bottom - r.top, client.right, client.bottom,
                Utf8(TextOf(hwnd)).c_str());
}

BOOL CALLBACK OnControl(HWND hwnd, LPARAM)
{
    Print("control", hwnd, GetParent(hwnd));
    return TRUE;
}

BOOL CALLBACK OnWindow(HWND hwnd, LPARAM)
{
    if (IsWindowVisible(hwnd)) {
        Print("window", hwnd, nullptr);
        EnumChildWindows(hwnd, OnControl, 0);
    }
    return TRUE;
}

// Tells every top-level window that the system time was set, as the system does after
// the clock or the zone was changed. Returns once they all have handled it.
int SendTimeChange()
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(HWND_BROADCAST, WM_TIMECHANGE, 0, 0, SMTO_ABORTIFHUNG, 10000,
                               &result) != 0 ? 0 : 1;
}

std::string Utf8(BSTR text)
{
    return text ? Utf8(std::wstring(text, SysStringLen(text))) : std::string();
}

std::string RoleName(long role)
{
    static const struct {
        long role;
        const char* name;
    } names[] = {
        {ROLE_SYSTEM_TITLEBAR, "title bar"}, {ROLE_SYSTEM_MENUBAR, "menu bar"},
        {ROLE_SYSTEM_MENUPOPUP, "menu popup"}, {ROLE_SYSTEM_MENUITEM, "menu item"},
        {ROLE_SYSTEM_WINDOW, "window"}, {ROLE_SYSTEM_CLIENT, "client"},
        {ROLE_SYSTEM_DIALOG, "dialog"}, {ROLE_SYSTEM_GROUPING, "grouping"},
        {ROLE_SYSTEM_GRAPHIC, "graphic"}, {ROLE_SYSTEM_STATICTEXT, "static text"},
        {ROLE_SYSTEM_TEXT, "text"}, {ROLE_SYSTEM_PUSHBUTTON, "push button"},
        {ROLE_SYSTEM_SCROLLBAR, "scroll bar"}, {ROLE_SYSTEM_PANE, "pane"},
    };
    for (const auto& n : names)
        if (n.role == role)
            return n.name;
    return "role " + std::to_string(role);
}

std::string StateNames(long state)
{
    static const struct {
        long bit;
        const char* name;
    } names[] = {
        {STATE_SYSTEM_UNAVAILABLE, "unavailable"}, {STATE_SYSTEM_FOCUSED, "focused"},
        {STATE_SYSTEM_PRESSED, "pressed"}, {STATE_SYSTEM_CHECKED, "checked"},
        {STATE_SYSTEM_READONLY, "read-only"}, {STATE_SYSTEM_DEFAULT, "default"},
        {STATE_SYSTEM_INVISIBLE, "invisible"}, {STATE_SYSTEM_OFFSCREEN, "offscreen"},
        {STATE_SYSTEM_FOCUSABLE, "focusable"}, {STATE_SYSTEM_HASPOPUP, "has popup"},
    };
    std::string out;
    for (const auto& n : names) {
        if (state & n.bit) {
            out += (out.empty() ? "" : ",") + std::string(n.name);
            state &= ~n.bit;
        }
    }
    if (state) {
        char rest[16];
        std::snprintf(rest, sizeof rest, "0x%lx", state);
        out += (out.empty() ? "" : ",") + std::string(rest);
    }
    return out;
}

std::string OneLine(std::string text)
{
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\\n");
    return text;
}

VARIANT ChildId(long id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

struct Row {
    std::string role, name, states, description;
};

Row Read(IAccessible* object, long child)
{
    Row row;
    const VARIANT id = ChildId(child);
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(object->get_accRole(id, &v)) && v.vt == VT_I4)
        row.role = RoleName(v.lVal);
    VariantClear(&v);
    if (SUCCEEDED(object->get_accState(id, &v)) && v.vt == VT_I4)
        row.states = StateNames(v.lVal);
    VariantClear(&v);
    BSTR text = nullptr;
    if (SUCCEEDED(object->get_accName(id, &text)))
        row.name = Utf8(text);
    SysFreeString(text);
    text = nullptr;
    if (SUCCEEDED(object->get_accDescription(id, &text)))
        row.description = OneLine(Utf8(text));
    SysFreeString(text);
    return row;
}

void PrintRow(int depth, const Row& row)
{
    std::printf("%d\t%s\t%s\t%s\t%s\n", depth, row.role.c_str(), row.name.c_str(),
                row.states.c_str(), row.description.c_str());
}

void PrintError(int depth, const char* what, HRESULT hr)
{
    std::printf("%d\terror\t%s\t%08lx\n", depth, what, static_cast<unsigned long>(hr));
}

IAccessible* ObjectOf(HWND hwnd, LONG id)
{
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(id), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

// The object and what MSAA lists inside it. A child window comes as its window object; a
// screen reader reads its client area, and so does this.
void PrintTree(IAccessible* object, int depth)
{
    PrintRow(depth, Read(object, CHILDID_SELF));
    LONG count = 0;
    if (FAILED(object->get_accChildCount(&count)) || count <= 0)
        return;
    std::vector<VARIANT> children(static_cast<size_t>(count));
    LONG got = 0;
    const HRESULT hr = AccessibleChildren(object, 0, count, children.data(), &got);
    if (FAILED(hr)) {
        PrintError(depth + 1, "children", hr);
        return;
    }
    for (LONG i = 0; i < got; ++i) {
        VARIANT& child = children[static_cast<size_t>(i)];
        if (child.vt == VT_DISPATCH && child.pdispVal) {
            IAccessible* inner = nullptr;
            HWND hwnd = nullptr;
            if (SUCCEEDED(child.pdispVal->QueryInterface(__uuidof(IAccessible),
                                                         reinterpret_cast<void**>(&inner)))) {
                if (SUCCEEDED(WindowFromAccessibleObject(inner, &hwnd)) && hwnd) {
                    if (IAccessible* client = ObjectOf(hwnd, OBJID_CLIENT)) {
                        PrintTree(client, depth + 1);
                        client->Release();
                    } else {
                        PrintError(depth + 1, "client", E_FAIL);
                    }
                } else {
                    PrintTree(inner, depth + 1);
                }
                inner->Release();
            }
        } else if (child.vt == VT_I4) {
            PrintRow(depth + 1, Read(object, child.lVal));
        }
        VariantClear(&child);
    }
}

HWND VisibleWindow(const std::string& title)
{
    HWND window = FindWindowW(nullptr, Wide(title).c_str());
    return window && IsWindowVisible(window) ? window : nullptr;
}

int Msaa(const std::string& title)
{
    HWND window = VisibleWindow(title);
    if (!window) {
        std::fprintf(stderr, "msaa: no window %s\n", title.c_str());
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (IAccessible* frame = ObjectOf(window, OBJID_WINDOW)) {
        PrintRow(0, Read(frame, CHILDID_SELF));
        frame->Release();
    } else {
        PrintError(0, "window", E_FAIL);
    }
    if (IAccessible* client = ObjectOf(window, OBJID_CLIENT)) {
        PrintTree(client, 1);
        client->Release();
    } else {
        PrintError(1, "client", E_FAIL);
    }
    if (GetMenu(window)) {
        IAccessible* menu = nullptr;
        const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_MENU),
                                                      __uuidof(IAccessible),
                                                      reinterpret_cast<void**>(&menu));
        if (SUCCEEDED(hr) && menu) {
            PrintTree(menu, 1);
            menu->Release();
        } else {
            PrintError(1, "menu", hr);
        }
    }
    CoUninitialize();
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Focus(const std::string& title)
{
    HWND window = VisibleWindow(title);
    if (!window) {
        std::fprintf(stderr, "focus: no window %s\n", title.c_str());
        return 2;
    }
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) || !info.hwndFocus) {
        std::fprintf(stderr, "focus: nothing has the focus\n");
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 1;
    if (IAccessible* object = ObjectOf(info.hwndFocus, OBJID_CLIENT)) {
        const Row row = Read(object, CHILDID_SELF);
        std::printf("%s\t%s\t%s\n", row.role.c_str(), row.name.c_str(), row.states.c_str());
        object->Release();
        status = std::fflush(stdout) == 0 ? 0 : 1;
    } else {
        std::fprintf(stderr, "focus: no accessible object\n");
    }
    CoUninitialize();
    return status;
}

std::map<std::pair<DWORD, std::string>, int> heard;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG, DWORD, DWORD)
{
    wchar_t cls[256] = {};
    if (hwnd)
        GetClassNameW(hwnd, cls, 256);
    ++heard[{event, Utf8(cls)}];
}

int Events(const std::string& title, int seconds)
{
    HWND window = VisibleWindow(title);
    if (!window) {
        std::fprintf(stderr, "events: no window %s\n", title.c_str());
        return 2;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnEvent, pid, 0,
                                         WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        std::fprintf(stderr, "events: no hook\n");
        return 1;
    }
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    UnhookWinEvent(hook);
    for (const auto& [key, count] : heard)
        std::printf("%04lx\t%s\t%d\n", static_cast<unsigned long>(key.first),
                    key.second.c_str(), count);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Topmost(const std::string& title, bool on)
{
    HWND window = VisibleWindow(title);
    if (!window) {
        std::fprintf(stderr, "topmost: no window %s\n", title.c_str());
        return 2;
    }
    return SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)
               ? 0
               : 1;
}

} // namespace

std::vector<std::string> Split(const std::string& line, size_t fields)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() + 1 < fields) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string::npos)
            break;
        out.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    out.push_back(line.substr(start));
    return out;
}

int Extents()
{
    HDC dc = GetDC(nullptr);
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::vector<std::string> f = Split(line, 5);
        if (f.size() != 5) {
            std::fprintf(stderr, "extents: bad line\n");
            return 2;
        }
        HFONT font = CreateFontW(std::stoi(f[1]), 0, 0, 0, std::stoi(f[2]), f[3] == "1", FALSE,
                                 FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                 Wide(f[0]).c_str());
        HGDIOBJ old = SelectObject(dc, font);
        const std::wstring text = Wide(f[4]);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        std::printf("%ld\t%ld\n", size.cx, size.cy);
    }
    ReleaseDC(nullptr, dc);
    return 0;
}

int DpiChanged(const std::string& title, int dpi)
{
    HWND window = FindWindowW(nullptr, Wide(title).c_str());
    if (!window || !IsWindowVisible(window)) {
        std::fprintf(stderr, "dpichanged: no window %s\n", title.c_str());
        return 2;
    }
    HDC screen = GetDC(nullptr);
    const int from = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RECT r;
    GetWindowRect(window, &r);
    r.right = r.left + MulDiv(r.right - r.left, dpi, from);
    r.bottom = r.top + MulDiv(r.bottom - r.top, dpi, from);
    // The rectangle goes by pointer, and Wine passes this message on as it is: so the
    // rectangle is written into the other process, where the pointer is read.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    void* there = process ? VirtualAllocEx(process, nullptr, sizeof r, MEM_COMMIT | MEM_RESERVE,
                                           PAGE_READWRITE)
                          : nullptr;
    if (!there || !WriteProcessMemory(process, there, &r, sizeof r, nullptr)) {
        std::fprintf(stderr, "dpichanged: cannot write into the process\n");
        return 1;
    }
    DWORD_PTR result = 0;
    const bool answered = SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                              reinterpret_cast<LPARAM>(there), SMTO_ABORTIFHUNG,
                                              10000, &result) != 0;
    VirtualFreeEx(process, there, 0, MEM_RELEASE);
    CloseHandle(process);
    if (!answered) {
        std::fprintf(stderr, "dpichanged: not answered\n");
        return 1;
    }
    std::printf("%ld\t%ld\t%ld\t%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
}

// Reads windows in the pixels they are drawn in, as screen readers do: to a process that
// is not dpi-aware, Wine 10 (like Windows) shows every window scaled to 96 dpi.
void BecomeDpiAware()
{
    using SetContext = BOOL(WINAPI*)(HANDLE);
    const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    // Per monitor, version 2 where the system has it, else version 1.
    if (set && !set(reinterpret_cast<HANDLE>(-4)))
        set(reinterpret_cast<HANDLE>(-3));
}

int main(int argc, char** argv)
{
    BecomeDpiAware();
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "timechange")
        return SendTimeChange();
    if (command == "extents")
        return Extents();
    if (command == "dpichanged" && argc == 4)
        return DpiChanged(argv[2], std::atoi(argv[3]));
    if (command == "msaa" && argc == 3)
        return Msaa(argv[2]);
    if (command == "focus" && argc == 3)
        return Focus(argv[2]);
    if (command == "events" && argc == 4)
        return Events(argv[2], std::atoi(argv[3]));
    if (command == "topmost" && argc == 4)
        return Topmost(argv[2], std::string(argv[3]) == "on");
    if (!command.empty()) {
        std::fprintf(stderr, "usage: window_probe [extents | dpichanged TITLE DPI | timechange |"
                             " msaa TITLE | focus TITLE | events TITLE SECONDS |"
                             " topmost TITLE on|off]\n");
        return 2;
    }
    EnumWindows(OnWindow, 0);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
