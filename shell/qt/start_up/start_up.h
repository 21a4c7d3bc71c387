// How the Linux program starts. One object decides it: which display, which buses the
// screen reader may use, the environment Qt is built in, Qt's messages meanwhile, and the
// one true line and status 1 that a start which cannot go on ends with: never a hang, never
// a crash dump, never a message that names the wrong cause.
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
