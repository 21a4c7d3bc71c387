// The dots per inch a window is laid out at. Newer systems give each monitor its own and
// say so per window; older ones have one for the whole screen. The newer functions are
// looked up at run time, so that the program still starts where they are missing.
#pragma once

#include <windows.h>

namespace tindrel::win32 {

// The dpi of the monitor the window is on; the screen's where the system cannot tell.
int WindowDpi(HWND hwnd);

// The screen's dpi, as a window not yet created will most likely get it.
int ScreenDpi();

// AdjustWindowRectEx with the frame metrics of that dpi.
void AdjustFrameForDpi(RECT& rect, DWORD style, bool menu, DWORD exStyle, int dpi);

// The About logo at that dpi: the 96-dpi bitmap as it is, else drawn from the larger one
// with the system's best filter. The caller deletes it.
HBITMAP LogoAtDpi(HINSTANCE instance, int dpi);

} // namespace tindrel::win32
