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
// `window_probe timechange` instead broadcasts WM_TIMECHANGE.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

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

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "timechange") == 0)
        return SendTimeChange();
    EnumWindows(OnWindow, 0);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
