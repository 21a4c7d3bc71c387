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
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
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

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "timechange")
        return SendTimeChange();
    if (command == "extents")
        return Extents();
    if (command == "dpichanged" && argc == 4)
        return DpiChanged(argv[2], std::atoi(argv[3]));
    if (!command.empty()) {
        std::fprintf(stderr, "usage: window_probe [extents | dpichanged TITLE DPI | timechange]\n");
        return 2;
    }
    EnumWindows(OnWindow, 0);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
