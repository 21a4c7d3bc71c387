// What every part of the program may know of it: its name, and its windows with the slot
// each one has wherever a front end keeps the windows that are open.
#pragma once

#include <cstddef>
#include <string_view>

namespace tindrel {

// The main window's title, and the caption of the program's messages.
inline constexpr std::string_view kProgramName = "Tindrel";

enum class WindowId { Form1, Form2 };

inline constexpr std::size_t kWindowCount = 2;

constexpr std::size_t SlotOf(WindowId window) { return window == WindowId::Form1 ? 0 : 1; }

} // namespace tindrel
