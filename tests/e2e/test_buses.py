"""The clock on desks whose buses do not answer, or that have no session bus at all: the
window comes and ticks whatever the buses do, one line says what the screen reader lost, no
bus daemon is started for the clock, and the settings program gets the environment as it
was. Each case runs in a desktop of its own: on the bare desk, and again on GNOME, whose Qt
theme brings GTK (and GTK's own search for the accessibility bus) into the clock."""

import os
import re
import signal
import socket
import stat
import time

import clock
import desktop
import schemes
from clock import TindrelTest
from pixels import Screen, commonest, luminance

UNAVAILABLE = "tindrel: accessibility is unavailable ({} does not answer)"
# A bus that does not answer must not cost the window: it comes within 2 s, or on a
# machine so loaded that a start on a working desk takes longer, within twice that. A bus
# that hangs the start holds it for 25 s (libdbus's timeout) or for ever.
WINDOW_TIME = 2.0


# What Qt's themes print when they find no session bus: misleading where the clock has
# already said which bus keeps silent.
QT_NO_SESSION_BUS = ("Session DBus not running", "Check your DBus installation")


def session_bus_pids(session):
    """The process ids of the session bus's connections."""
    def call(method, *args):
        return session.run(["dbus-send", "--session", "--print-reply=literal",
                            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            f"org.freedesktop.DBus.{method}", *args])
    pids = set()
    for name in re.findall(r":\d+\.\d+", call("ListNames")):
        try:
            pids.add(int(call("GetConnectionUnixProcessID", f"string:{name}").split()[-1]))
        except desktop.CommandFailed:
            pass  # gone meanwhile
    return pids


def bus_daemons(session, accessibility):
    """The session's dbus-daemon processes: the accessibility bus's or the session bus's."""
    found = [pid for pid, cmdline in desktop.processes_with_marker(session.marker)
             if os.path.basename(cmdline.split(" ", 1)[0]) == "dbus-daemon"
             and ("accessibility.conf" in cmdline) == accessibility]
    if len(found) != 1:
        raise AssertionError(f"expected one such bus daemon, found {found}")
    return found[0]


class BusTest(TindrelTest):

    def window_time(self):
        """How long the window may take: a start on this desk while its buses work, timed."""
        started = time.monotonic()
        app = self.launch({})
        window = app.wait_window(clock.MAIN_TITLE, timeout=20)
        took = time.monotonic() - started
        window.close()
        self.assertEqual(app.wait_exit(), 0, app.output())
        return max(WINDOW_TIME, 2 * took)

    def stopped(self, pid):
        os.kill(pid, signal.SIGSTOP)
        self.addCleanup(self.resume, pid)

    @staticmethod
    def resume(pid):
        try:
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass

    def settings_stub(self):
        """A gnome-control-center that writes the bus addresses it was given: the session
        bus's and the accessibility bus's (which the session never sets)."""
        folder = os.path.join(self.session.dir, "stub-bin")
        os.makedirs(folder, exist_ok=True)
        log = os.path.join(self.session.dir, "settings-bus")
        stub = os.path.join(folder, "gnome-control-center")
        with open(stub, "w") as f:
            f.write(f'#!/bin/sh\necho "${{DBUS_SESSION_BUS_ADDRESS-unset}}'
                    f' ${{AT_SPI_BUS_ADDRESS-unset}}" >> "{log}"\n')
        os.chmod(stub, os.stat(stub).st_mode | stat.S_IXUSR)
        # Without a desktop the clock tries GNOME's settings program first, as on GNOME.
        return {"PATH": f"{folder}:/usr/bin:/bin"}, log

    def launch(self, extra):
        env = clock.clock_env(clock="1999-12-31 23:59:50", extra=extra)
        app = self.session.launch([clock.TINDREL], env=env, accessibility=True)
        self.addCleanup(self._report, app, self.problems_so_far())
        return app

    def ticks_while_minimised(self, main):
        """Minimises the window and waits for two different compact titles."""
        main.minimise()
        compact = clock.COMPACT_TITLE
        first = desktop.wait_for(main.title, lambda t: re.fullmatch(compact, t or ""),
                                 what="the count in the title")
        desktop.wait_for(main.title, lambda t: re.fullmatch(compact, t or "") and t != first,
                         what="the next second in the title")
        main.restore()

    def settings_get(self, main, log, expected):
        main.keys("ctrl+s")
        def written():
            try:
                with open(log) as f:
                    return f.read().splitlines()
            except FileNotFoundError:
                return []
        # Neither the address the clock gave its own toolkit in place of a silent bus.
        desktop.wait_for(written, lambda lines: lines == [f"{expected} unset"], timeout=5,
                         what="the settings program's bus addresses")

    def starts_without_the_bus(self, bus, window_time, extra=None):
        """Starts the clock while `bus` keeps silent; checks the window, the one line, the
        ticks and the environment of a program it starts."""
        settings_env, log = self.settings_stub()
        app = self.launch({**settings_env, **(extra or {})})
        main = app.wait_window(clock.MAIN_TITLE, timeout=window_time)
        self.ticks_while_minimised(main)
        expected = UNAVAILABLE.format(bus)
        output = app.output()
        self.assertEqual([line for line in output.splitlines() if line.startswith("tindrel:")],
                         [expected], output)
        for text in QT_NO_SESSION_BUS:
            self.assertNotIn(text, output)
        return app, main, log

    def still_ticks_and_a_new_clock_is_read(self, app, main):
        self.ticks_while_minimised(main)
        self.assertTrue(app.running())
        # The desk works again: a clock started now is read by a screen reader, and is on
        # the accessibility desktop once (no second, empty application of GTK's bridge).
        second = self.launch({})
        second_main = second.wait_window(clock.MAIN_TITLE, timeout=20)
        lines = desktop.wait_for(lambda: clock.clock_lines(self.session, second),
                                 lambda l: len(l) == 4, timeout=20,
                                 what="the new clock's lines over the accessibility bus")
        self.assertEqual(lines[0], "Current Date and Time:")
        self.assertEqual(self.session.accessible_applications(second.pid), ["tindrel"])
        self.assertNotIn("tindrel:", second.output())
        for program, window in ((app, main), (second, second_main)):
            window.close()
            self.assertEqual(program.wait_exit(), 0, program.output())


class SilentBuses(BusTest):

    def test_accessibility_bus_stopped_before_start(self):
        window_time = self.window_time()
        daemon = bus_daemons(self.session, accessibility=True)
        self.stopped(daemon)
        app, main, log = self.starts_without_the_bus("the accessibility bus", window_time)
        self.settings_get(main, log, self.session.env["DBUS_SESSION_BUS_ADDRESS"])
        self.resume(daemon)
        self.still_ticks_and_a_new_clock_is_read(app, main)

    def test_accessibility_bus_named_on_the_root_window_that_never_answers(self):
        # Toolkits take the root window's AT_SPI_BUS before asking the session bus.
        window_time = self.window_time()
        path = os.path.join(self.session.dir, "silent-a11y-bus")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(path)
        listener.listen(8)
        self.session.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                          f"unix:path={path}"])
        app, main, log = self.starts_without_the_bus("the accessibility bus", window_time)
        self.settings_get(main, log, self.session.env["DBUS_SESSION_BUS_ADDRESS"])
        self.session.run(["xprop", "-root", "-remove", "AT_SPI_BUS"])
        self.still_ticks_and_a_new_clock_is_read(app, main)

    def test_session_bus_stopped_before_start(self):
        window_time = self.window_time()
        daemon = bus_daemons(self.session, accessibility=False)
        self.stopped(daemon)
        app, main, log = self.starts_without_the_bus("the session bus", window_time)
        self.settings_get(main, log, self.session.env["DBUS_SESSION_BUS_ADDRESS"])
        self.resume(daemon)
        self.still_ticks_and_a_new_clock_is_read(app, main)

    def test_session_bus_socket_that_never_answers(self):
        path = os.path.join(self.session.dir, "silent-bus")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(path)
        listener.listen(8)
        address = f"unix:path={path}"
        app, main, log = self.starts_without_the_bus("the session bus", self.window_time(),
                                                     extra={"DBUS_SESSION_BUS_ADDRESS": address})
        # Accepted and never answered, as a hung daemon would.
        accepted = listener.accept()[0]
        self.addCleanup(accepted.close)
        self.settings_get(main, log, address)
        self.ticks_while_minimised(main)
        main.close()
        self.assertEqual(app.wait_exit(), 0, app.output())


class DeskAfterASilentStart(BusTest):
    """A clock started while the accessibility bus's daemon is stopped loses the screen
    reader for that run and nothing else: it keeps its session bus, and once the daemon
    goes on, the desk's settings still reach it."""

    def start_stalled(self, extra):
        """Starts the clock with `extra` while the accessibility bus's daemon is stopped and
        lets the daemon go on once the window is there; checks what the clock said."""
        window_time = self.window_time()
        daemon = bus_daemons(self.session, accessibility=True)
        self.stopped(daemon)
        app = self.launch(extra)
        main = app.wait_window(clock.MAIN_TITLE, timeout=window_time)
        self.resume(daemon)
        output = app.output()
        self.assertEqual([line for line in output.splitlines() if line.startswith("tindrel:")],
                         [UNAVAILABLE.format("the accessibility bus")], output)
        for text in QT_NO_SESSION_BUS:
            self.assertNotIn(text, output)
        return app, main

    def test_the_kde_theme_keeps_its_session_bus(self):
        # Qt's KDE theme connects to the session bus at once, in both releases, to hear of
        # setting changes; without it Qt says it will not.
        app, main = self.start_stalled({"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "5",
                                        "KDE_FULL_SESSION": "true"})
        desktop.wait_for(lambda: session_bus_pids(self.session), lambda pids: app.pid in pids,
                         what="the clock's connection to the session bus")
        self.ticks_while_minimised(main)
        for text in QT_NO_SESSION_BUS:
            self.assertNotIn(text, app.output())
        main.close()
        self.assertEqual(app.wait_exit(), 0, app.output())

    def test_a_gtk_theme_change_repaints_both_windows(self):
        version = clock.qt_version()
        if version is not None and version < (6, 5, 0):
            # The KDE case above shows the session bus kept there.
            self.skipTest(f"Qt {version}'s GTK3 theme does not follow a theme changed while "
                          "the program runs")
        xsettings = schemes.XSettings(self.session, "Adwaita")
        app, main = self.start_stalled({"XDG_CURRENT_DESKTOP": "GNOME"})
        about = clock.open_about_apart(self.session, app, main)
        path = os.path.join(self.session.dir, "windows.png")

        def colours():
            screen = Screen(self.session.screenshot(path))
            return [luminance(commonest(screen.pixels(*w.geometry()))) for w in (main, about)]
        desktop.wait_for(colours, lambda c: all(v > 0.5 for v in c), what="both windows light")
        xsettings.set_theme("Adwaita-dark")
        desktop.wait_for(colours, lambda c: all(v < 0.2 for v in c), what="both windows dark")
        for window in (about, main):
            window.close()
        self.assertEqual(app.wait_exit(), 0, app.output())


class SessionBusWithoutItsVariable(BusTest):
    """su, sudo -u, ssh -X or a window manager's start script: the variable is unset, while
    the user's bus listens in XDG_RUNTIME_DIR, where libdbus finds it."""

    def test_the_bus_in_the_runtime_folder_is_used(self):
        bus = os.path.join(self.session.env["XDG_RUNTIME_DIR"], "bus")
        self.assertTrue(stat.S_ISSOCK(os.lstat(bus).st_mode))
        settings_env, log = self.settings_stub()
        app = self.launch({**settings_env, "DBUS_SESSION_BUS_ADDRESS": None})
        main = app.wait_window(clock.MAIN_TITLE, timeout=20)
        lines = desktop.wait_for(lambda: clock.clock_lines(self.session, app),
                                 lambda l: len(l) == 4, timeout=20,
                                 what="the clock's lines over the accessibility bus")
        self.assertEqual(lines[0], "Current Date and Time:")
        # The settings program gets the environment as it was.
        self.settings_get(main, log, "unset")
        self.assertEqual(app.output(), "")
        main.close()
        self.assertEqual(app.wait_exit(), 0, app.output())


class NoSessionBus(BusTest):
    """ssh -X or a bare startx: no session bus, and none is started for the clock."""

    def daemons(self):
        return sorted(cmdline for _, cmdline in desktop.processes_with_marker(self.session.marker)
                      if os.path.basename(cmdline.split(" ", 1)[0]) in ("dbus-launch", "dbus-daemon"))

    def test_no_bus_daemon_is_started_and_the_settings_get_no_address(self):
        window_time = self.window_time()
        before = self.daemons()
        settings_env, log = self.settings_stub()
        # No bus where libdbus would look either.
        runtime = os.path.join(self.session.dir, "empty-runtime")
        os.mkdir(runtime, 0o700)
        app = self.launch({**settings_env, "DBUS_SESSION_BUS_ADDRESS": None,
                           "XDG_RUNTIME_DIR": runtime})
        main = app.wait_window(clock.MAIN_TITLE, timeout=window_time)
        self.ticks_while_minimised(main)
        self.settings_get(main, log, "unset")
        self.assertEqual(self.daemons(), before)
        self.assertNotIn("tindrel:", app.output())
        main.close()
        self.assertEqual(app.wait_exit(), 0, app.output())
        self.assertEqual(self.daemons(), before)


# Each group again on GNOME (GTK3 theme): SilentBuses_gnome, ...
for _group in (SilentBuses, SessionBusWithoutItsVariable, NoSessionBus):
    globals()[f"{_group.__name__}_gnome"] = type(f"{_group.__name__}_gnome", (_group,),
                                                 {"DESK": "gnome"})
