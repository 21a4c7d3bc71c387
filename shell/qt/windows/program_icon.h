// The stopwatch icon and the About logo, compiled into the program.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tindrel {

QIcon ProgramIcon();

// The About logo: its size in device-independent pixels, and its images, the 96-dpi one
// and one twice as large, from which QIcon picks and scales for the screen's pixel ratio.
inline constexpr QSize kLogoSize{66, 114};
QIcon LogoIcon();

} // namespace tindrel
