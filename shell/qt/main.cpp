// The Linux program: Form1 is built, loaded, shown centred, and the event loop runs until
// the last window is gone or the Exit command ends it.
#include "shell/qt/program_icon.h"
#include "shell/qt/qt_platform.h"

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Sets a variable for Qt's start-up and puts back what the user had, so that programs
// started from the clock see the user's environment.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        if (had_)
            old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// While Qt starts its platform, its messages are held back: a platform that cannot start
// ends in a fatal message and an abort, which becomes one line and status 1 instead.
QStringList heldBack;
QtMessageHandler previousHandler = nullptr;

void HoldBackStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "tindrel: cannot open a display (%s)\n",
                     qPrintable(text.section(QLatin1Char('\n'), 0, 0)));
        std::_Exit(1);
    }
    heldBack << qFormatLogMessage(type, context, text);
}

bool XDisplayReachable()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

enum class DisplayChoice { Unavailable, ToolkitChoice, X11 };

// Prefers X11 (also under XWayland) whenever it is reachable, since keeping on top and
// centring need it: also over a platform named in QT_QPA_PLATFORM, which Wayland users
// often set for every program. Checked before QApplication, which would abort with a long
// message.
DisplayChoice ChooseDisplay()
{
    if (IsSet("DISPLAY")) {
        if (XDisplayReachable())
            return DisplayChoice::X11;
        if (!IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
            std::fprintf(stderr, "tindrel: cannot open a display (the X display %s cannot be reached)\n",
                         std::getenv("DISPLAY"));
            return DisplayChoice::Unavailable;
        }
    }
    if (IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"))
        return DisplayChoice::ToolkitChoice;
    std::fprintf(stderr, "tindrel: cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return DisplayChoice::Unavailable;
}

// The one thing taken from the command line: "-platform <name>" (Qt's own option), for a
// user who wants a particular platform whatever the environment says.
const char* PlatformOption(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            return argv[i + 1];
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const char* platformName = PlatformOption(argc, argv);
    if (platformName == nullptr) {
        const DisplayChoice display = ChooseDisplay();
        if (display == DisplayChoice::Unavailable)
            return 1;
        if (display == DisplayChoice::X11)
            platformName = "xcb";
    }

    // The platform choice goes to Qt on its command line, not in the environment, so that
    // programs started from the clock get the user's environment as it was.
    std::vector<char*> args{const_cast<char*>("tindrel")};
    if (platformName != nullptr) {
        args.push_back(const_cast<char*>("-platform"));
        args.push_back(const_cast<char*>(platformName));
    }
    int qtArgc = static_cast<int>(args.size());
    args.push_back(nullptr);

    // The menu bar stays inside the fixed window: no global menu bar, no D-Bus for it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    std::optional<QApplication> app;
    {
        // Read while the application is built. Qt's GLib event loop keeps a few bytes
        // each tick while the window is minimised; MIT-SHM makes every repaint wait on a
        // round trip that wakes two threads a second.
        const ScopedEnv noGlib("QT_NO_GLIB", "1");
        const ScopedEnv noShm("QT_XCB_NO_MITSHM", "1");
        previousHandler = qInstallMessageHandler(HoldBackStartMessages);
        app.emplace(qtArgc, args.data());
        qInstallMessageHandler(previousHandler);
        for (const QString& line : std::as_const(heldBack))
            std::fprintf(stderr, "%s\n", qPrintable(line));
    }
    // Lets desktops (Wayland ones especially) match the window to its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(TINDREL_APP_ID));
    // The platform ends the program when its last window is gone, the About window too.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tindrel::ProgramIcon());

    tindrel::QtPlatform platform;
    platform.Load(tindrel::WindowId::Form1);
    platform.Show(tindrel::WindowId::Form1);
    return QApplication::exec();
}
