// The two faces the windows name, and what stands in for them where they are missing.
#pragma once

#include "shell/description.h"

#include <QFont>

namespace tindrel {

// Registers the stand-in faces once, before any window is built. Harmless to repeat.
void RegisterFontStandIns();

// The font at its size at 96 dpi, in device-independent pixels.
QFont ToQFont(const FontSpec& wanted);

} // namespace tindrel
