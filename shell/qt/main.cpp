// The Linux program: Form1 is built, loaded, shown centred, and the event loop runs until
// the last window is gone or the Exit command ends it.
#include "shell/qt/bus_probe.h"
#include "shell/qt/program_icon.h"
#include "shell/qt/qt_platform.h"
#include "shell/qt/start_failures.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Sets (or, with nullptr, removes) a variable for Qt's start-up and puts back what the
// user had, so that programs started from the clock see the user's environment.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        if (had_)
            old_ = qgetenv(name);
        if (value != nullptr)
            qputenv(name, value);
        else
            qunsetenv(name);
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
    tindrel::EndIfAThreadCannotStart(text);
    // Where memory or descriptors run short, a warning may be all that is said: Qt 6.8
    // goes on from a keymap it could not compile and then waits for ever for its X11
    // reader thread while taking the half-built platform down.
    tindrel::EndIfShortWhileStarting(type);
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "tindrel: cannot open a display (%s)\n",
                     qPrintable(text.section(QLatin1Char('\n'), 0, 0)));
        std::_Exit(1);
    }
    heldBack << qFormatLogMessage(type, context, text);
}

// Start-up ends when the first window has been painted.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            tindrel::StartFinished();
            qApp->removeEventFilter(this);
        }
        return QObject::eventFilter(watched, event);
    }
};

bool XDisplayReachable()
{
    errno = 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const int error = errno;
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    if (!ok && (error == EMFILE || error == ENFILE))
        tindrel::Fail("too many open files");
    if (!ok && error == ENOMEM)
        tindrel::Fail("out of memory");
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

// Qt's accessibility bridge asks the session bus and the accessibility bus on the main
// thread and waits without end for one that does not answer. How long a bus may take to
// answer, asked off the main thread while the display is looked for.
constexpr std::chrono::milliseconds kBusAnswerTime{400};

// An address on which libdbus fails at once: where there is no session bus it would
// otherwise start one (dbus-launch through X11) that outlives the clock.
constexpr char kNoBus[] = "unix:path=/nonexistent/tindrel-no-bus";

int main(int argc, char** argv)
{
    tindrel::EndFailuresWithOneLine();
    std::optional<tindrel::BusProbe> buses;
    try {
        buses.emplace(std::chrono::steady_clock::now() + kBusAnswerTime);
    } catch (const std::system_error& error) {
        tindrel::NoThread(error.code().value());
    }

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
        // A bus that keeps silent costs the screen reader for this run, not the window:
        // Qt then finds no bus to ask. Awaited before the environment changes, which the
        // check (libdbus) may still be reading.
        const std::string silentBus = buses->SilentBus();
        const ScopedEnv noGlib("QT_NO_GLIB", "1");
        const ScopedEnv noShm("QT_XCB_NO_MITSHM", "1");
        std::optional<ScopedEnv> session, accessibility;
        if (!silentBus.empty()) {
            std::fprintf(stderr, "tindrel: accessibility is unavailable (%s does not answer)\n",
                         silentBus.c_str());
            session.emplace("DBUS_SESSION_BUS_ADDRESS", kNoBus);
            accessibility.emplace("AT_SPI_BUS_ADDRESS", nullptr);
        } else if (!IsSet("DBUS_SESSION_BUS_ADDRESS")) {
            session.emplace("DBUS_SESSION_BUS_ADDRESS", kNoBus);
        }
        previousHandler = qInstallMessageHandler(HoldBackStartMessages);
        app.emplace(qtArgc, args.data());
        qInstallMessageHandler(previousHandler);
        for (const QString& line : std::as_const(heldBack))
            std::fprintf(stderr, "%s\n", qPrintable(line));
        // Brings up Qt's accessibility bridge now, while it sees the buses chosen above; it
        // would otherwise come with the first widget.
        QAccessible::isActive();
    }
    // Fontconfig that could not read its configuration leaves no face at all: every text
    // would be boxes.
    if (!QFontMetrics(QGuiApplication::font()).inFont(QLatin1Char('0'))) {
        if (const char* shortage = tindrel::Shortage())
            tindrel::Fail(shortage);
    }
    // Lets desktops (Wayland ones especially) match the window to its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(TINDREL_APP_ID));
    // The platform ends the program when its last window is gone, the About window too.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tindrel::ProgramIcon());

    tindrel::QtPlatform platform;
    platform.Load(tindrel::WindowId::Form1);
    platform.Show(tindrel::WindowId::Form1);
    FirstPaint firstPaint;
    app->installEventFilter(&firstPaint);
    return QApplication::exec();
}
