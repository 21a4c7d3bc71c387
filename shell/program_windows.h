// The program's windows for the front ends: each one's stored description.
#pragma once

#include "about_window/form2.h"
#include "main_window/form1.h"

namespace tindrel {

inline const WindowDesc& DescriptionOf(WindowId window)
{
    return window == WindowId::Form1 ? Form1Description() : Form2Description();
}

} // namespace tindrel
