// What a screen reader learns of our own windows through MSAA: the system's standard
// object for each, with the role, name and description that the stored description gives.
// The accessibility libraries are loaded only when a client first asks, so the program
// still imports nothing but user32, gdi32 and kernel32.
#pragma once

#include "shell/description.h"

#include <windows.h>

#include <string>

namespace tindrel::win32 {

// How a window or control is read. A role of 0 and an empty name keep the system's (for a
// window: ROLE_SYSTEM_CLIENT and the window text).
struct Accessible {
    long role = 0;
    std::wstring name;
    bool describedByTexts = false;  // its description: the texts it holds, as read
};

Accessible AccessibleOf(const WindowDesc& window);
Accessible AccessibleOf(const ControlDesc& control);

// The texts of the labels inside the window, in z-order (the reading order) and depth
// first, one a line: what they show at this moment.
std::wstring TextsWithin(HWND hwnd);

// The answer to WM_GETOBJECT for the window's client area, dressed as `how` says; 0 when
// the system's own answer will do (another object asked for, nothing to dress, or no
// accessibility library on the system): DefWindowProc then answers.
LRESULT AnswerGetObject(HWND hwnd, WPARAM wParam, LPARAM lParam, const Accessible& how);

} // namespace tindrel::win32
