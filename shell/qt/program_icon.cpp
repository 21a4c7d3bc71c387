#include "shell/qt/program_icon.h"

namespace tindrel {

QIcon ProgramIcon()
{
    // Window managers take the image nearest the size they draw: at 200 % that is 64 px
    // in the task switcher and more, not a 32-px image enlarged.
    QIcon icon;
    for (const int size : {16, 32, 64, 128})
        icon.addFile(QStringLiteral(":/tindrel/tindrel-%1.png").arg(size), QSize(size, size));
    return icon;
}

QIcon LogoIcon()
{
    QIcon logo;
    logo.addFile(QStringLiteral(":/tindrel/logo.bmp"), kLogoSize);
    logo.addFile(QStringLiteral(":/tindrel/logo-2x.bmp"), kLogoSize * 2);
    return logo;
}

} // namespace tindrel
