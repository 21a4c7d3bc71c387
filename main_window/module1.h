#pragma once

#include "shell/platform.h"

namespace tindrel::Module1 {

// Puts the window into the band of always-on-top windows, or back among the ordinary
// ones, keeping its position and size.
void SetAlwaysOnTop(Platform& platform, NativeHandle window, bool on);

} // namespace tindrel::Module1
