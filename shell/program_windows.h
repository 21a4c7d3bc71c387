// The program's windows for the front ends: each one's stored description, and its slot
// wherever a front end keeps the windows that are open.
#pragma once

#include "about_window/form2.h"
#include "main_window/form1.h"

#include <cstddef>

namespace tindrel {

inline constexpr std::size_t kWindowCount = 2;

constexpr std::size_t SlotOf(WindowId window) { return window == WindowId::Form1 ? 0 : 1; }

inline const WindowDesc& DescriptionOf(WindowId window)
{
    return window == WindowId::Form1 ? Form1Description() : Form2Description();
}

} // namespace tindrel
