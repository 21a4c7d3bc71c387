"""The desktop harness itself: it starts a usable desktop and leaves nothing behind,
whichever way the test process ends. Uses xclock as the program under test."""

import contextlib
import io
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import desktop
import real_session

XCLOCK = "/usr/bin/xclock"

# A test process that opens a desktop with the accessibility bus, starts xclock, reports
# its session marker and then waits to be killed.
CHILD = r"""
import sys, time
sys.path.insert(0, sys.argv[1])
import desktop
session = desktop.Session(accessibility=True)
app = session.launch([sys.argv[2]])
app.wait_window("xclock")
print(session.marker, session.display, session.dir, flush=True)
time.sleep(120)
"""


def display_socket(display):
    return f"/tmp/.X11-unix/X{display.lstrip(':')}"


def _file_id(path):
    status = os.stat(path)
    return status.st_ino, status.st_ctime_ns


class SessionLifetime(unittest.TestCase):

    def test_close_stops_everything_it_started(self):
        with desktop.Session(accessibility=True) as session:
            app = session.launch([XCLOCK])
            window = app.wait_window("xclock")
            self.assertEqual(window.wm_pid(), app.pid)
            self.assertIn(window.id, session.client_list())
            # The accessibility bus and its registry belong to the session too.
            names = " ".join(cmd for _, cmd in session.leftovers())
            self.assertIn("at-spi-bus-launcher", names)
            socket = display_socket(session.display)
            self.assertTrue(os.path.exists(socket))
        self.assertEqual(session.leftovers(), [])
        self.assertEqual(session.swept, [], "processes had to be killed by the final sweep")
        self.assertFalse(app.running())
        desktop.wait_for(lambda: os.path.exists(socket), lambda exists: not exists, timeout=5,
                         what=f"{socket} to go")
        if os.environ.get("TINDREL_E2E_KEEP") != "1":
            self.assertFalse(os.path.exists(session.dir))

    def test_sessions_side_by_side_use_their_own_displays(self):
        with desktop.Session() as first, desktop.Session() as second:
            self.assertNotEqual(first.display, second.display)
            app = second.launch([XCLOCK])
            app.wait_window("xclock")
            self.assertEqual(first.windows(), [])
            self.assertEqual(len(second.windows()), 1)

    def test_killed_test_process_leaves_nothing_behind(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                child = subprocess.Popen(
                    [desktop.SYSTEM_PYTHON, "-c", CHILD, os.path.dirname(desktop.__file__),
                     XCLOCK], stdout=subprocess.PIPE, text=True)
                try:
                    ready, _, _ = select.select([child.stdout], [], [], 30)
                    self.assertTrue(ready, "the child session did not come up")
                    marker, display, folder = child.stdout.readline().split()
                    self.assertTrue(desktop.processes_with_marker(marker))
                    socket_id = _file_id(display_socket(display))
                    child.send_signal(sig)
                    child.wait(15)
                finally:
                    if child.poll() is None:
                        child.kill()
                        child.wait()
                    child.stdout.close()
                desktop.wait_for(lambda: desktop.processes_with_marker(marker),
                                 lambda left: not left, timeout=10,
                                 what=f"the processes of a session killed by {sig.name} to end")
                if sig == signal.SIGKILL:
                    # Only an orderly exit can take its temporary files along.
                    shutil.rmtree(folder, ignore_errors=True)
                else:
                    # Another suite's X server may take the freed display number at once;
                    # only this session's own socket must be gone.
                    try:
                        left = _file_id(display_socket(display)) == socket_id
                    except FileNotFoundError:
                        left = False
                    self.assertFalse(left, f"the socket of display {display} was left")
                    if os.environ.get("TINDREL_E2E_KEEP") != "1":
                        self.assertFalse(os.path.exists(folder))

    def test_program_that_fails_to_start_is_reported_with_its_output(self):
        with desktop.Session(window_manager=False) as session:
            app = session.launch(["/bin/sh", "-c", "echo cannot open display >&2; exit 3"])
            with self.assertRaises(desktop.WaitTimeout) as caught:
                app.wait_window("anything", timeout=5)
            self.assertIn("status 3", str(caught.exception))
            self.assertIn("cannot open display", str(caught.exception))


# A TindrelTest whose program is a stand-in that needs no desktop: one test passes, one
# fails, one fails in a subtest.
FAILING = r"""
import sys, unittest
sys.path.insert(0, sys.argv[1])
import clock

class App:
    pid = 4242
    def wait_window(self, title, timeout):
        return None
    def output(self):
        return "said by the program"

class Session:
    def launch(self, argv, env, accessibility):
        return App()

class Report(clock.TindrelTest):
    def setUp(self):
        self.session = Session()
    def test_fails(self):
        self.start()
        self.fail("on purpose")
    def test_fails_in_a_subtest(self):
        self.start()
        with self.subTest(case=1):
            self.fail("on purpose")
    def test_passes(self):
        self.start()

unittest.main(argv=["failing"], verbosity=0)
"""


class FailureReport(unittest.TestCase):

    def test_a_failed_test_prints_what_its_program_said_and_a_passed_one_does_not(self):
        done = subprocess.run([desktop.SYSTEM_PYTHON, "-c", FAILING, os.path.dirname(desktop.__file__)],
                              env=dict(os.environ, TINDREL_EXE="/usr/bin/tindrel-stand-in",
                                       TINDREL_E2E_KEEP="0"),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.stdout.count("said by the program"), 2, done.stdout + done.stderr)
        self.assertEqual(done.stdout.count("--- output of /usr/bin/tindrel-stand-in (pid 4242)"), 2)


class Waiting(unittest.TestCase):

    def test_wait_for_returns_the_first_value_that_passes(self):
        values = iter([1, 2, 3, 4])
        self.assertEqual(desktop.wait_for(lambda: next(values), lambda v: v >= 3), 3)

    def test_wait_for_names_what_it_waited_for_and_the_last_value(self):
        start = time.monotonic()
        with self.assertRaises(desktop.WaitTimeout) as caught:
            desktop.wait_for(lambda: "Tindrel", lambda t: t.startswith("D:"), timeout=0.3,
                             what="the compact title")
        self.assertGreaterEqual(time.monotonic() - start, 0.3)
        self.assertIn("the compact title", str(caught.exception))
        self.assertIn("'Tindrel'", str(caught.exception))


class WindowOperations(unittest.TestCase):

    def test_minimise_restore_and_close_through_the_window_manager(self):
        with desktop.Session() as session:
            app = session.launch([XCLOCK])
            window = app.wait_window("xclock")
            window.minimise()
            self.assertEqual(window.wm_state(), "Iconic")
            window.restore()
            self.assertEqual(window.wm_state(), "Normal")
            # The frame is the client plus the extents the window manager publishes (read
            # until both agree: openbox may still be placing the restored window).
            def frame_and_client():
                fx, fy, fw, fh = window.frame_geometry()
                left, right, top, bottom = window.frame_extents()
                return (fx + left, fy + top, fw - left - right, fh - top - bottom), \
                    window.geometry(), top
            frame, client, top = desktop.wait_for(frame_and_client, lambda r: r[0] == r[1],
                                                  what="frame and client to agree")
            self.assertGreater(top, 0, "openbox draws a title bar")
            path = session.screenshot(os.path.join(session.dir, "screen.png"))
            self.assertGreater(os.path.getsize(path), 0)
            window.close()
            self.assertEqual(app.wait_exit(), 0)


class SessionAutostart(unittest.TestCase):
    """Which entries of the autostart folder a real session starts, as gnome-session
    decides: (entry's lines, the desk, wanted, argv)."""

    CASES = (
        ("Exec=/bin/sh -c true\nOnlyShowIn=GNOME;", "GNOME", True, ["/bin/sh", "-c", "true"]),
        ("Exec=sh\nOnlyShowIn=XFCE;MATE;", "GNOME", False, None),
        ("Exec=sh\nNotShowIn=GNOME;", "GNOME", False, None),
        ("Exec=sh\nNotShowIn=KDE;", "GNOME", True, ["sh"]),
        ("Exec=sh\nHidden=true", "GNOME", False, None),
        ("Exec=sh\nTryExec=tindrel-no-such-program", "GNOME", False, None),
        ("Exec=tindrel-no-such-program", "GNOME", False, None),
        # A launcher's field codes stand for files: a session start passes none.
        ("Exec=sh %U --flag %f", "GNOME", True, ["sh", "--flag"]),
        ("Exec=sh\nAutostartCondition=GSettings org.example.a11y screen-reader-enabled",
         "GNOME", False, None),
        ("Exec=sh\nAutostartCondition=GSettings org.example.a11y always-on", "GNOME", True,
         ["sh"]),
        ("Exec=sh\nAutostartCondition=unless-exists tindrel-no-such-file", "GNOME", True,
         ["sh"]),
        # In the user's configuration folder, where this test's entries are.
        ("Exec=sh\nAutostartCondition=unless-exists 0.desktop", "GNOME", False, None),
        ("Exec=sh\nAutostartCondition=if-exists 0.desktop", "GNOME", True, ["sh"]),
        ("Exec=sh\nAutostartCondition=GNOME3 if-session gnome-fallback", "GNOME", False, None),
        ("Name=no command", "GNOME", False, None),
    )

    def test_entries_started_for_a_desk(self):
        settings = {("org.example.a11y", "always-on"): True}
        with tempfile.TemporaryDirectory() as folder:
            for number, (lines, desk, wanted, argv) in enumerate(self.CASES):
                with self.subTest(lines=lines, desk=desk):
                    path = os.path.join(folder, f"{number}.desktop")
                    with open(path, "w") as f:
                        f.write(f"[Desktop Entry]\nType=Application\n{lines}\n")
                    entry = real_session.AutostartEntry(path)
                    self.assertEqual(entry.wanted(desk, lambda schema, key: settings.get(
                        (schema, key), False), folder), wanted)
                    if argv:
                        self.assertEqual(entry.argv(), argv)

    def test_phases_in_the_order_a_session_starts_them(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "daemon.desktop")
            with open(path, "w") as f:
                f.write("[Desktop Entry]\nExec=sh\nX-GNOME-Autostart-Phase=Initialization\n")
            self.assertEqual(real_session.AutostartEntry(path).phase, "Initialization")
            os.remove(path)
            with open(path, "w") as f:
                f.write("[Desktop Entry]\nExec=sh\n")
            # Without a phase, an entry is an application's, started last.
            self.assertEqual(real_session.AutostartEntry(path).phase, real_session.PHASES[-1])


class DeskStartedAgain(unittest.TestCase):
    """A desk that fails at its own start is torn down and started again, each retry said,
    up to its number of starts; its failure is seen at once, not at the deadline."""

    # (what the desk's session manager does, what the failure says)
    CASES = (
        ("exit 3", "ended (3)"),
        # A window manager that manages the screen and then crashes, as Cinnamon's shell
        # does at about one start in three.
        ("openbox & wm=$!\n"
         "until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; do sleep 0.1; done\n"
         "kill -9 $wm; exec sleep 300", "Openbox has gone"),
    )

    def test_a_failed_start_is_made_again_and_leaves_nothing(self):
        for script, said in self.CASES:
            with self.subTest(said=said):
                starts = []

                class Desk(real_session.SessionManager):
                    name = "fake"
                    command = ("sh", "-c", script)
                    calls_itself = "Openbox"
                    start_attempts = 2

                    def __init__(self):
                        # A deadline the test's own would end first: the failure must be
                        # seen as it happens.
                        super().__init__(start_timeout=600.0)

                    def start_session(self, env, timeout):
                        starts.append(self.marker)
                        super().start_session(env, timeout)
                err = io.StringIO()
                with contextlib.redirect_stderr(err), \
                        self.assertRaises(real_session.DeskDidNotStart) as failed:
                    Desk.started()
                self.assertIn(said, str(failed.exception))
                self.assertEqual(len(starts), 2)
                self.assertIn("fake: start 1 of 2 failed, starting the session again",
                              err.getvalue())
                for marker in starts:
                    self.assertEqual(desktop.processes_with_marker(marker), [])


if __name__ == "__main__":
    unittest.main()
