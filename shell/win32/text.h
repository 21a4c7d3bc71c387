// Text at the edge of the Win32 layer: UTF-8 outside, UTF-16 inside.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tindrel::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A menu item's text: the caption with its "&", then the shortcut after a tab so that
// the menu shows it at the item's right edge.
std::wstring MenuItemText(std::string_view caption, std::string_view shortcut);

// "Ctrl+S" as an accelerator entry; nothing for an empty or unknown shortcut.
std::optional<ACCEL> AcceleratorFor(std::string_view shortcut, WORD command);

// The system's own text for an error code, without the trailing line break.
std::wstring SystemMessage(DWORD error);

} // namespace tindrel::win32
