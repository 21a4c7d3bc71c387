#include "shell/qt/program_icon.h"

#include <QPixmap>

namespace tindrel {

QIcon ProgramIcon()
{
    // Window managers take the image nearest the size they draw: at 200 % that is 64 px
    // in the task switcher and more, not a 32-px image enlarged.
    // The images are loaded here, not named: Qt 6.8 gives a named file's 32-px image for
    // every larger size as soon as the device pixel ratio is above 1. Loaded once: the
    // application and each window take it. Never destroyed, as pixmaps may not outlive
    // the application.
    static const QIcon* const icon = [] {
        auto* loaded = new QIcon;
        for (const int size : {16, 32, 64, 128})
            loaded->addPixmap(QPixmap(QStringLiteral(":/tindrel/tindrel-%1.png").arg(size)));
        return loaded;
    }();
    return *icon;
}

QIcon LogoIcon()
{
    QIcon logo;
    logo.addFile(QStringLiteral(":/tindrel/logo.bmp"), kLogoSize);
    logo.addFile(QStringLiteral(":/tindrel/logo-2x.bmp"), kLogoSize * 2);
    return logo;
}

} // namespace tindrel
