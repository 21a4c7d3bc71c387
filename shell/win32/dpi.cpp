#include "shell/win32/dpi.h"

#include "shell/win32/fail.h"
#include "shell/win32/resource_ids.h"

namespace tindrel::win32 {

namespace {

// What the system exports from user32 on Windows 10 (1607) and later.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
// And from shcore on Windows 8.1, where each monitor first had a dpi of its own.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

template <typename Fn>
Fn Lookup(HMODULE module, const char* name)
{
    // The cast through a generic function pointer keeps the compiler from warning about
    // the conversion of FARPROC; the real type is named by Fn, calling convention included.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                  : nullptr;
}

HMODULE User32() { return GetModuleHandleW(L"user32.dll"); }

// From the system folder only; absent before Windows 8.1.
HMODULE Shcore() { return LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

const GetDpiForWindowFn getDpiForWindow = Lookup<GetDpiForWindowFn>(User32(), "GetDpiForWindow");
const AdjustWindowRectExForDpiFn adjustWindowRectExForDpi =
    Lookup<AdjustWindowRectExForDpiFn>(User32(), "AdjustWindowRectExForDpi");

} // namespace

int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int WindowDpi(HWND hwnd)
{
    if (getDpiForWindow && hwnd)
        if (const UINT dpi = getDpiForWindow(hwnd))
            return static_cast<int>(dpi);
    // Windows 8.1: the dpi of the window's monitor, only looked for when the newer call
    // is missing.
    static const GetDpiForMonitorFn getDpiForMonitor =
        getDpiForWindow ? nullptr : Lookup<GetDpiForMonitorFn>(Shcore(), "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (getDpiForMonitor && hwnd &&
        SUCCEEDED(getDpiForMonitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST),
                                   kEffectiveDpi, &x, &y)) &&
        y > 0)
        return static_cast<int>(y);
    return ScreenDpi();
}

void AdjustFrameForDpi(RECT& rect, DWORD style, bool menu, DWORD exStyle, int dpi)
{
    if (adjustWindowRectExForDpi &&
        adjustWindowRectExForDpi(&rect, style, menu, exStyle, static_cast<UINT>(dpi)))
        return;
    AdjustWindowRectEx(&rect, style, menu, exStyle);
}

HBITMAP LogoAtDpi(HINSTANCE instance, int dpi)
{
    auto load = [instance](int id) {
        auto bitmap = static_cast<HBITMAP>(
            LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
        if (!bitmap)
            FailWithLastError(L"LoadImageW");
        return bitmap;
    };
    HBITMAP small = load(TINDREL_LOGO_BITMAP);
    if (dpi == USER_DEFAULT_SCREEN_DPI)
        return small;
    BITMAP size;
    GetObjectW(small, sizeof size, &size);
    const int width = MulDiv(size.bmWidth, dpi, USER_DEFAULT_SCREEN_DPI);
    const int height = MulDiv(size.bmHeight, dpi, USER_DEFAULT_SCREEN_DPI);
    // Shrinking the large picture keeps it sharp; enlarging the small one would blur it.
    HBITMAP source = small;
    if (dpi > USER_DEFAULT_SCREEN_DPI) {
        DeleteObject(small);
        source = load(TINDREL_LOGO_BITMAP_2X);
        GetObjectW(source, sizeof size, &size);
    }

    HDC screen = GetDC(nullptr);
    HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!scaled || !from || !to)
        FailWithLastError(L"CreateCompatibleBitmap");
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, scaled);
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(source);
    return scaled;
}

} // namespace tindrel::win32
