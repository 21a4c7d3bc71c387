// The Linux program: Form1 is built, loaded, shown centred, and the event loop runs until
// the last window is gone or the Exit command ends it.
#include "shell/qt/program_icon.h"
#include "shell/qt/qt_platform.h"

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool XDisplayReachable()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

enum class DisplayChoice { Unavailable, ToolkitChoice, X11 };

// Prefers X11 (also under XWayland) when it is reachable, and leaves a platform that the
// user chose alone. Checked before QApplication, which would abort with a long message.
DisplayChoice ChooseDisplay()
{
    if (IsSet("QT_QPA_PLATFORM"))
        return DisplayChoice::ToolkitChoice;
    if (IsSet("DISPLAY")) {
        if (XDisplayReachable())
            return DisplayChoice::X11;
        if (!IsSet("WAYLAND_DISPLAY")) {
            std::fprintf(stderr, "tindrel: cannot open a display (the X display %s cannot be reached)\n",
                         std::getenv("DISPLAY"));
            return DisplayChoice::Unavailable;
        }
    }
    if (IsSet("WAYLAND_DISPLAY"))
        return DisplayChoice::ToolkitChoice;
    std::fprintf(stderr, "tindrel: cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return DisplayChoice::Unavailable;
}

} // namespace

int main(int, char**)
{
    const DisplayChoice display = ChooseDisplay();
    if (display == DisplayChoice::Unavailable)
        return 1;

    // Nothing is taken from the command line; the platform choice goes to Qt alone, so
    // that programs started from the clock do not inherit it.
    std::vector<char*> args{const_cast<char*>("tindrel")};
    if (display == DisplayChoice::X11) {
        args.push_back(const_cast<char*>("-platform"));
        args.push_back(const_cast<char*>("xcb"));
    }
    int argc = static_cast<int>(args.size());
    args.push_back(nullptr);

    QApplication app(argc, args.data());
    // The platform ends the program when its last window is gone, the About window too.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tindrel::ProgramIcon());

    tindrel::QtPlatform platform;
    platform.Load(tindrel::WindowId::Form1);
    platform.Show(tindrel::WindowId::Form1);
    return QApplication::exec();
}
