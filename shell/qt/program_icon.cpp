#include "shell/qt/program_icon.h"

namespace tindrel {

QIcon ProgramIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/tindrel/tindrel-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/tindrel/tindrel-16.png"), QSize(16, 16));
    return icon;
}

QPixmap LogoPixmap() { return QPixmap(QStringLiteral(":/tindrel/logo.bmp")); }

} // namespace tindrel
