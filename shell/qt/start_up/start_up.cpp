#include "shell/qt/start_up/start_up.h"

#include "shell/qt/start_up/gtk_settings.h"
#include "shell/qt/windows/fonts.h"
#include "shell/qt/windows/program_icon.h"
#include "shell/qt/start_up/shortage.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

#include <xcb/xcb.h>

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

namespace tindrel {

namespace {

using Clock = std::chrono::steady_clock;

// How long a bus may take to answer the check, which runs while the display is looked for.
constexpr std::chrono::milliseconds kBusAnswerTime{400};
// An address on which libdbus fails at once: where there is no session bus it would
// otherwise start one (dbus-launch through X11) that outlives the clock.
constexpr char kNoBus[] = "unix:path=/nonexistent/tindrel-no-bus";
// The start watch ends by this time after it began, shown or not.
constexpr std::chrono::seconds kStartBound{30};
// Names the watch's thread, so that it can be told from Qt's.
constexpr char kWatchName[] = "tindrel-start";

// The one end of a start that cannot go on: one line and status 1, at once, with nothing
// of Qt's torn down on the way (its threads may hold what a teardown would wait for).
[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* format, ...)
{
    std::fputs("tindrel: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::_Exit(1);
}

// Something the start needs (a thread, a process) could not be made: `error` from the call.
[[noreturn]] void CannotCreate(const char* what, int error)
{
    if (error == EMFILE || error == ENFILE)
        Fail("too many open files");
    if (error == ENOMEM || error == EAGAIN) {
        if (const char* shortage = Shortage())
            Fail("%s", shortage);
    }
    Fail("cannot create a %s (%s)", what, std::strerror(error));
}

// Qt uses much of what it allocates without a check: where memory ran out, the crash that
// follows is reported as what it is. Anything else stays a crash.
void OnCrash(int)
{
    if (MemoryShort()) {
        static const char line[] = "tindrel: out of memory\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
        _exit(1);
    }
    // The handler is gone now (SA_RESETHAND): the fault comes again and ends the program.
}

void ReportCrashesFromLackOfMemory()
{
    struct sigaction action {};
    action.sa_handler = OnCrash;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

// Whatever ends the program by an exception that nothing catches: memory runs out where Qt
// or the library allocates.
void Terminate()
{
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            Fail("out of memory");
        } catch (...) {
        }
    }
    std::abort();
}

// Qt's messages.

struct Messages {
    QtMessageHandler qt = nullptr;  // Qt's own, set before any other thread runs
    // While QApplication is built: messages are held back, and a fatal one means that no
    // platform could start.
    std::atomic<bool> building{false};
    // Until the start watch ends: a warning while memory or descriptors are short ends the
    // program with that shortage.
    std::atomic<bool> watched{true};
    std::mutex mutex;
    QStringList heldBack;  // guarded by mutex
    // Set before any other thread runs: the clock has said why, and Qt's themes would only
    // add that D-Bus is not running and should be checked.
    bool sessionBusReplaced = false;
};

// Never destroyed: Qt's threads may still log while the program ends.
Messages& TheMessages()
{
    static Messages* const messages = new Messages;
    return *messages;
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    Messages& m = TheMessages();
    // A thread of Qt's that cannot start (its D-Bus thread above all) leaves whoever waits
    // for it waiting for ever, after this one warning.
    if (text.startsWith(QLatin1String("QThread::start: Thread creation error")))
        CannotCreate("thread", EAGAIN);
    const bool building = m.building.load();
    if (type == QtFatalMsg || ((building || m.watched.load()) && type != QtDebugMsg && type != QtInfoMsg)) {
        if (const char* shortage = Shortage())
            Fail("%s", shortage);
    }
    if (type == QtFatalMsg) {
        const QString first = text.section(QLatin1Char('\n'), 0, 0);
        if (building)
            Fail("cannot open a display (%s)", qPrintable(first));
        Fail("%s", qPrintable(first));
    }
    if (m.sessionBusReplaced && type == QtWarningMsg && context.category != nullptr &&
        std::strcmp(context.category, "qt.qpa.theme.dbus") == 0)
        return;
    if (building) {
        const std::lock_guard<std::mutex> lock(m.mutex);
        if (m.building.load()) {
            m.heldBack << qFormatLogMessage(type, context, text);
            return;
        }
    }
    m.qt(type, context, text);
}

// The environment.

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// What Qt, and the toolkits its platform theme loads, read of the environment while they
// start. Set once, before any thread but the main one runs, and never put back: glibc's
// setenv is not safe against a getenv on another thread. Programs started from the clock get
// the user's own environment, kept before (StartUp::UserEnvironment).
void SettleEnvironment(SilentBus silent, const BusAddresses& buses)
{
    // Qt's GLib event loop keeps a few bytes each tick while the window is minimised (GTK's
    // settings then come through FollowGtkSettings); MIT-SHM makes every repaint wait on a round trip that wakes two threads a second.
    setenv("QT_NO_GLIB", "1", 1);
    setenv("QT_XCB_NO_MITSHM", "1", 1);
    // GTK, which the GTK platform theme of GNOME-family desktops loads, brings a bridge of its
    // own: it serves no window of ours, puts a second, empty application on the screen
    // reader's desktop, and inside gtk_init waits without end for a silent bus.
    setenv("NO_AT_BRIDGE", "1", 1);
    // A bus that keeps silent costs the screen reader for this run, not the window. The
    // bridge takes this variable in place of every other way to the accessibility bus (the
    // session bus's launcher, the root window), and an address that fails at once ends its
    // search; the desktop's settings keep coming over the session bus.
    if (silent != SilentBus::None) {
        std::fprintf(stderr, "tindrel: accessibility is unavailable (%s does not answer)\n",
                     BusName(silent));
        setenv("AT_SPI_BUS_ADDRESS", kNoBus, 1);
    }
    // Only a session bus that keeps silent is replaced. One found without its variable is
    // the one that was checked.
    if (silent == SilentBus::Session) {
        TheMessages().sessionBusReplaced = true;
        setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
    } else if (!IsSet("DBUS_SESSION_BUS_ADDRESS")) {
        setenv("DBUS_SESSION_BUS_ADDRESS", buses.session.empty() ? kNoBus : buses.session.c_str(), 1);
    }
}

// The display.

bool XDisplayReachable()
{
    errno = 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const int error = errno;
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    if (!ok && (error == EMFILE || error == ENFILE))
        Fail("too many open files");
    if (!ok && error == ENOMEM)
        Fail("out of memory");
    return ok;
}

// Qt's platform: "xcb", nullptr for the toolkit's own choice. Prefers X11 (also under
// XWayland) whenever it is reachable, since keeping on top and centring need it: also over
// a platform named in QT_QPA_PLATFORM, which Wayland users often set for every program.
// Checked before QApplication, which would abort with a long message. Ends the program
// where there is no display.
const char* ChooseDisplay()
{
    if (IsSet("DISPLAY")) {
        if (XDisplayReachable())
            return "xcb";
        if (!IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM"))
            Fail("cannot open a display (the X display %s cannot be reached)", std::getenv("DISPLAY"));
    }
    if (IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"))
        return nullptr;
    Fail("cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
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

void StartMessages::Install()
{
    Messages& m = TheMessages();
    m.qt = qInstallMessageHandler(OnMessage);
}

void StartMessages::HoldBack()
{
    TheMessages().building = true;
}

void StartMessages::Release(std::FILE* to)
{
    Messages& m = TheMessages();
    const std::lock_guard<std::mutex> lock(m.mutex);
    m.building = false;
    for (const QString& line : std::as_const(m.heldBack))
        std::fprintf(to, "%s\n", qPrintable(line));
    m.heldBack.clear();
}

void StartMessages::WatchEnded()
{
    TheMessages().watched = false;
}

// A start that runs short can also stall without a word: Qt 6.8's X11 platform, with an
// allocation failed deep inside it, never shows the window. Looked at once a second from a
// thread of its own, with a small stack that costs little address space, until the start
// is over.
class StartWatch {
public:
    StartWatch()
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, std::size_t{64} << 10);
        const int error = pthread_create(&thread_, &attributes, &StartWatch::Run, this);
        pthread_attr_destroy(&attributes);
        if (error != 0)
            CannotCreate("thread", error);
        pthread_setname_np(thread_, kWatchName);
    }
    ~StartWatch() { End(); }
    StartWatch(const StartWatch&) = delete;
    StartWatch& operator=(const StartWatch&) = delete;

    // Ends the watch and waits for its thread, which is asleep or about to be.
    void End()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (joined_)
                return;
            over_ = true;
        }
        woken_.notify_all();
        pthread_join(thread_, nullptr);
        joined_ = true;
    }

private:
    static void* Run(void* self)
    {
        static_cast<StartWatch*>(self)->Watch();
        return nullptr;
    }

    void Watch()
    {
        const Clock::time_point bound = Clock::now() + kStartBound;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!woken_.wait_until(lock, std::min(Clock::now() + std::chrono::seconds(1), bound),
                                  [this] { return over_; }) &&
               Clock::now() < bound) {
            lock.unlock();
            if (const char* shortage = Shortage())
                Fail("%s", shortage);
            lock.lock();
        }
        StartMessages::WatchEnded();
    }

    pthread_t thread_{};
    std::mutex mutex_;
    std::condition_variable woken_;
    bool over_ = false;   // guarded by mutex_
    bool joined_ = false; // the main thread's
};

// The start is over when a window is first painted, mapped (exposed) or minimised: one
// that is mapped minimised, by a session restore or a window manager's rule, paints
// nothing until it is restored.
class ShownFilter : public QObject {
public:
    explicit ShownFilter(StartWatch& watch) : watch_(watch) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool minimised = type == QEvent::WindowStateChange && watched->isWidgetType() &&
                               static_cast<QWidget*>(watched)->isMinimized();
        if (type == QEvent::Paint || type == QEvent::Expose || minimised) {
            watch_.End();
            qApp->removeEventFilter(this);
            // What the start needed only for a while (fontconfig reading the shipped faces
            // above all) leaves free pages inside the heap, which glibc keeps until told:
            // some 100 KiB on Debian 13. Once this event is over.
            QMetaObject::invokeMethod(qApp, [] { malloc_trim(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    StartWatch& watch_;
};

StartUp::StartUp(int argc, char** argv) : user_(QProcessEnvironment::systemEnvironment())
{
    std::set_terminate(Terminate);
    ReportCrashesFromLackOfMemory();
    StartMessages::Install();
    // Asked while the display is looked for.
    try {
        buses_.emplace(BusAddressesFromEnvironment(), Clock::now() + kBusAnswerTime);
    } catch (const std::system_error& error) {
        CannotCreate("process", error.code().value());
    }

    // The platform choice goes to Qt on its command line, not in the environment, so that
    // programs started from the clock get the user's environment as it was.
    const char* platform = PlatformOption(argc, argv);
    if (platform == nullptr)
        platform = ChooseDisplay();
    args_.push_back(const_cast<char*>("tindrel"));
    if (platform != nullptr) {
        args_.push_back(const_cast<char*>("-platform"));
        args_.push_back(const_cast<char*>(platform));
    }
    qtArgc_ = static_cast<int>(args_.size());
    args_.push_back(nullptr);
}

StartUp::~StartUp() = default;

QApplication& StartUp::BuildApplication()
{
    // The check is over, its process gone, before the environment changes, and the
    // environment is settled before the watch's thread or any of Qt's starts.
    // Done while the bus check runs, which it would otherwise wait for.
    ReadFontConfiguration();
    SettleEnvironment(buses_->Silent(), buses_->addresses());
    watch_ = std::make_unique<StartWatch>();
    // The menu bar stays inside the fixed window: no global menu bar, no D-Bus for it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    StartMessages::HoldBack();
    app_.emplace(qtArgc_, args_.data());
    StartMessages::Release();
    // Brings up Qt's accessibility bridge now, while the start is watched; it would
    // otherwise come with the first widget.
    QAccessible::isActive();
    shown_ = std::make_unique<ShownFilter>(*watch_);
    app_->installEventFilter(shown_.get());

    // Fontconfig that could not read its configuration leaves no face at all: every text
    // would be boxes.
    if (!QFontMetrics(QGuiApplication::font()).inFont(QLatin1Char('0'))) {
        if (const char* shortage = Shortage())
            Fail("%s", shortage);
    }
    FollowGtkSettings(app_.operator->());
    // Lets desktops (Wayland ones especially) match the window to its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(TINDREL_APP_ID));
    // The platform ends the program when its last window is gone, the About window too.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ProgramIcon());
    return *app_;
}

} // namespace tindrel
