// How the Linux program starts. One object decides it: which display, which buses the
// screen reader may use, the environment Qt is built in, Qt's messages meanwhile, and the
// one true line and status 1 that a start which cannot go on ends with: never a hang, never
// a crash dump, never a message that names the wrong cause.
//
// The guards, what a user would see without each, and the test that shows it (ctest -N;
// proof.hostile_start is tests/proof/hostile.py, its second table the resource limits):
//
// | guard (where)                                 | without it                                   | shown by |
// |-----------------------------------------------|----------------------------------------------|----------|
// | no reachable display: one line (ChooseDisplay)| Qt's messages, then a core dump              | qt.tindrel_without_display_*, proof.hostile_start "no display", "unreachable X server" |
// | X11 first, also under Wayland (ChooseDisplay) | no centring, no keeping on top under Wayland | SessionWalkThrough (scripts/test-sessions.sh trixie) |
// | "-platform NAME" wins (PlatformOption)        | the user's platform ignored                  | e2e.main_window.MainWindowLifetime |
// | a fatal message while building: one line     | a core dump after Qt's lines                 | proof.hostile_start "dead Wayland socket", "QT_QPA_PLATFORM=xcb, no display" |
// | Qt's messages held back while building        | four or five lines before the one            | qt.StartMessages.*, proof.hostile_start (exactly one line) |
// | Qt's "Thread creation error": the cause       | waits for ever before any window             | proof.hostile_start --nproc=2 |
// | a warning while short, until the start is over| "cannot open a display", the wrong cause     | proof.hostile_start --as, --nofile; qt.Shortage.* |
// | the start watch (StartWatch), once a second   | Qt 6.8 stalls without a word, no window      | proof.hostile_start --as under trixie (scripts/test-release.sh trixie) |
// | the watch ends at paint, map or minimise      | a clock mapped minimised ended by a warning  | e2e.main_window.MappedMinimised |
// | an uncaught std::bad_alloc (Terminate)        | "terminate called ...", a core dump          | proof.hostile_start --as |
// | a crash while memory is short (OnCrash)       | a SIGSEGV in Qt's xcb platform, now and then | proof.hostile_start --as near the bound |
// | no face draws a digit, while short            | every text drawn as boxes                    | proof.hostile_start --nofile 7 |
// | the bus check, a child with a deadline        | no window while a bus keeps silent           | qt.BusCheck.*, e2e.buses.SilentBuses |
// | a silent accessibility bus: a failing address | the same                                     | e2e.buses.SilentBuses, e2e.buses.DeskAfterASilentStart |
// | only a silent session bus is replaced; Qt's   | the desk's settings lost, Qt blaming D-Bus   | e2e.buses.SilentBuses, e2e.buses.DeskAfterASilentStart |
// |   "Session DBus not running" left out        |                                              |          |
// | the session bus in $XDG_RUNTIME_DIR/bus       | not read by screen readers                   | qt.BusCheck.TheSessionBusIsFound..., e2e.buses.SessionBusWithoutItsVariable |
// | no session bus: a failing address             | dbus-launch and dbus-daemon left running     | e2e.buses.NoSessionBus |
// | NO_AT_BRIDGE (GTK's own bridge off)           | no window on a GNOME-family desk whose       | e2e.buses.SilentBuses.gnome |
// |                                               |   accessibility bus keeps silent             |          |
// | QT_NO_GLIB, with GLib's context run by hand   | GLib's SIGTRAP at --nofile 6; memory kept on | proof.hostile_start --nofile 6; e2e.schemes.change.gtk_theme_through_xsettings |
// |   (gtk_settings.h)                            |   every tick while minimised                 |   (the theme still followed); bench/run.sh |
// | the user's environment kept for the programs  | the settings program started with the        | e2e.commands.SetDateAndTime |
// |   the clock starts (UserEnvironment)          |   clock's failing bus addresses              |          |
//
// QT_XCB_NO_MITSHM guards against no failure: every repaint would wait on a round trip that
// wakes two threads a second (bench/run.sh counts the wake-ups).
#pragma once

#include "shell/qt/start_up/bus_check.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace tindrel {

// Qt's messages, from the start to the end of the run, through one handler. While the
// application is built they are held back: a platform that cannot start ends in a fatal
// message, which becomes one line. Until the start is over, a warning while memory or
// descriptors are short ends the program with that shortage: such a start may otherwise
// stall, or show a window without its pictures; later the clock rides out a passing
// shortage. A fatal message ends the program with one line at any time. Messages may come
// from any thread.
class StartMessages {
public:
    static void Install();
    // The application is being built.
    static void HoldBack();
    // It stands: what was held back is written out, and the start goes on.
    static void Release(std::FILE* to = stderr);
    // The start watch has ended: a window has shown, or the watch's bound has passed.
    static void WatchEnded();
};

class StartWatch;
class ShownFilter;

class StartUp {
public:
    // Takes over the ends of the whole run (Qt's messages, an exception nothing catches, a
    // crash where memory ran out), starts the bus check and chooses the display. Ends the
    // program with one line where there is none.
    StartUp(int argc, char** argv);
    ~StartUp();
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;

    // Builds the application on the chosen display, with the buses that answered. The start
    // is over when a window is first painted, mapped or minimised, and at the latest a
    // while later.
    QApplication& BuildApplication();

    // The environment the user started the clock with, before start-up changed it for Qt:
    // for the programs the clock starts.
    const QProcessEnvironment& UserEnvironment() const { return user_; }

private:
    QProcessEnvironment user_;
    std::vector<char*> args_;  // Qt's command line
    int qtArgc_ = 0;
    std::optional<BusCheck> buses_;
    std::optional<QApplication> app_;
    std::unique_ptr<StartWatch> watch_;
    std::unique_ptr<ShownFilter> shown_;
};

} // namespace tindrel
