// The refresh cycle of the main window: once at load, then on every tick of Timer1.
#pragma once

#include "shell/platform.h"

namespace tindrel {

// One refresh of Form1 from one clock reading; withTitle applies the title rule.
void RefreshDisplay(Platform& platform, bool withTitle);

void Form_Load(Platform& platform);
void Timer1_Timer(Platform& platform);

} // namespace tindrel
