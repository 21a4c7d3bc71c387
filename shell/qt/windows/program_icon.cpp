#include "shell/qt/windows/program_icon.h"

#include <QImage>
#include <QPixmap>

#include "resources/tindrel-16.xpm"
#include "resources/tindrel-32.xpm"

namespace tindrel {

QIcon ProgramIcon()
{
    // Window managers take the image nearest the size they draw: at 200 % that is 64 px
    // in the task switcher and more, not a 32-px image enlarged by them. The bigger ones
    // are the 32-px picture with each pixel doubled or quadrupled, as the icon theme's
    // files are. Built from images in the program, which need no image library.
    // Loaded once: the application and each window take it. Never destroyed, as pixmaps
    // may not outlive the application.
    static const QIcon* const icon = [] {
        auto* loaded = new QIcon;
        const QImage big(tindrel_32_xpm);
        loaded->addPixmap(QPixmap::fromImage(QImage(tindrel_16_xpm)));
        for (const int k : {1, 2, 4})
            loaded->addPixmap(QPixmap::fromImage(
                big.scaled(big.size() * k, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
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
