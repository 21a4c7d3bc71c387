#include "shell/qt/x11/xlib_requests.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace tindrel {

void LetXlibForgetTitles()
{
    // One round trip in 64 titles keeps the records below 2 KiB.
    static unsigned titles = 0;
    if (++titles % 64 != 0)
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr ||
        x11->display() == nullptr)
        return;
    XSync(x11->display(), False);
}

} // namespace tindrel
