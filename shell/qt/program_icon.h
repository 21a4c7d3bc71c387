// The stopwatch icon and the About logo, compiled into the program.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tindrel {

QIcon ProgramIcon();
QPixmap LogoPixmap();

} // namespace tindrel
