"""The installed program in real desktop sessions (tests/e2e/real_session.py), one TestCase a
session, each test in a session of its own: the window placed on the work area, focused and
on top; the About window focused at every opening; the compact title while minimised; the
desk's date and time settings; the clock once on the accessibility desktop; Orca speaking
the present second; the desk's dark style repainting both windows.

Run by scripts/test-sessions.sh inside a session's root, with TINDREL_EXE naming the
installed program and TINDREL_SESSIONS the sessions (or roots) to run: "gnome-x11",
"gnome"; without TINDREL_SESSIONS none is run. TINDREL_SESSION_SHOTS=DIR keeps a screenshot
of each session's windows there.
"""

import datetime
import os
import re
import shutil
import unittest

import clock
import desktop
import real_session
import schemes
from pixels import Screen, luminance
from test_schemes import SchemeLook, window_colours
from test_screen_reader import Orca

ABOVE = "_NET_WM_STATE_ABOVE"
# How far a spoken time may lie from the second it was asked for (Orca keeps what it said
# of an object for up to two seconds).
FRESH = datetime.timedelta(seconds=2)
ABOUT_OPENINGS = 20
ROLE_FRAME = 23
# The date and time programs that Debian 12 or 13 ships, with their packages (the clock
# names the same list in both).
DEBIAN_SETTINGS_PROGRAMS = {
    "gnome-control-center": "gnome-control-center",
    "budgie-control-center": "budgie-control-center",
    "kcmshell6": "kde-cli-tools (13)",
    "kcmshell5": "kde-cli-tools (12)",
    "systemsettings": "systemsettings",
    "cinnamon-settings": "cinnamon",
    "mate-time-admin": "mate-control-center",
    "lxqt-admin-time": "lxqt-admin",
    "time-admin": "gnome-system-tools",
}


class SessionWalkThrough(SchemeLook):
    """Mixed into one TestCase per session: SESSION is a real_session.RealSession class."""

    SESSION = None

    def setUp(self):
        if not clock.TINDREL:
            self.skipTest("TINDREL_EXE does not name the program")
        self.assertTrue(os.access(clock.TINDREL, os.X_OK), f"{clock.TINDREL} is not installed")
        self.problems = self.problems_so_far()
        self.session = self.SESSION.started()
        self.addCleanup(self._close_session)

    def _close_session(self):
        folder = os.environ.get("TINDREL_SESSION_SHOTS")
        if folder and self.problems_so_far() > self.problems:
            # What the session and its programs said, and what it showed, for a look later.
            kept = os.path.join(folder, f"{self.session.name}-{self._testMethodName}")
            try:
                self.session.screenshot(os.path.join(self.session.dir, "at-failure.png"))
            except desktop.CommandFailed as error:
                print("no screenshot:", error)
            shutil.copytree(self.session.dir, kept, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("runtime", "cache", "data", "config"))
        self.session.close()
        self.assertEqual(self.session.leftovers(), [], "processes left behind")

    def keep(self, name, screen_path=None):
        """Keeps a screenshot for a look at what the session showed."""
        folder = os.environ.get("TINDREL_SESSION_SHOTS")
        if not folder:
            return
        target = os.path.join(folder, f"{self.session.name}-{name}.png")
        if screen_path:
            shutil.copy(screen_path, target)
        else:
            self.session.screenshot(target)

    def region(self, path, rect):
        return Screen(path).pixels(*rect)

    # Start: placed, focused, and on top.

    def test_start_centred_on_the_work_area_focused_and_on_top(self):
        session = self.session
        app, main = self.start(clock="1999-06-01 12:00:00")
        desktop.wait_for(session.active_window, lambda w: w == main.id, timeout=10,
                         what="the main window to have the focus at start")
        area = session.work_area()
        # The shell's top bar is not part of it.
        self.assertLess(area[3], session.height, area)

        def off_centre():
            x, y, w, h = main.frame_geometry()
            return (abs(x + w / 2 - (area[0] + area[2] / 2)),
                    abs(y + h / 2 - (area[1] + area[3] / 2)))
        desktop.wait_for(off_centre, lambda d: max(d) <= 2, timeout=5,
                         what=f"the frame of {main} centred on the work area {area}")
        placed = main.geometry()

        main.keys("ctrl+a")
        desktop.wait_for(main.states, lambda s: ABOVE in s, timeout=5, what=f"{ABOVE} set")
        self.assertEqual(main.geometry(), placed)

        # The About window over the main one, and active: the main window stays drawn above
        # it. The heading of the clock, which never changes, shows where the two overlap;
        # it is first seen with the About window active elsewhere, as the clock is drawn
        # when another window has the focus.
        main.keys("alt+h", "a")
        about = app.wait_window(clock.ABOUT_TITLE)
        heading = self.heading(app, main)
        x, y = placed[:2]
        self.move(about, area[0] + 10, area[1] + 10)
        about.activate()
        before = os.path.join(session.dir, "before.png")
        wanted = self.region(session.screenshot(before), heading)
        self.move(about, x + 40, y + 20)
        about.activate()
        overlap = intersection(heading, about.frame_geometry())
        self.assertTrue(overlap[2] > 20 and overlap[3] > 5, (heading, about.frame_geometry()))
        stacking = session.stacking()
        self.assertGreater(stacking.index(main.id), stacking.index(about.id), stacking)
        # Beside the main window, the About window shows: it is painted where it now is.
        ax, ay, aw, ah = about.frame_geometry()
        right = sum(main.frame_geometry()[::2])
        beside = (right + 2, ay + ah // 2, min(20, ax + aw - right - 4), 10)
        self.assertGreater(beside[2], 0, (about.frame_geometry(), main.frame_geometry()))
        path = os.path.join(session.dir, "on-top.png")

        def drawn():
            shot = session.screenshot(path)
            return (self.region(shot, overlap) == crop(wanted, heading, overlap),
                    self.region(shot, beside) != self.region(before, beside))
        desktop.wait_for(drawn, all, timeout=10,
                         what="the clock's heading drawn above the active About window beside it")
        self.keep("on-top", path)

    def move(self, window, x, y):
        """Moves a window's client area to (x, y), as far as the window manager lets it."""
        self.session.run(["xdotool", "windowmove", str(window.id), str(x), str(y)])
        desktop.wait_for(window.geometry, lambda g: abs(g[0] - x) <= 60 and abs(g[1] - y) <= 60,
                         timeout=5, what=f"{window} moved to {x}, {y}")

    def heading(self, app, main):
        """Where the fixed heading of the clock is on the screen."""
        tree = self.session.accessible_tree(pid=app.pid)
        frame = next(c for c in tree["children"] if c["name"] == clock.MAIN_TITLE)
        label = next(n for n in desktop.walk(frame)
                     if n["role"] == "label" and n["name"] == "Current Date and Time:")
        wx, wy = main.geometry()[:2]
        x, y, w, h = label["extents"]
        scale = self.session.toolkit_scale()
        return (wx + round((x - frame["extents"][0]) * scale),
                wy + round((y - frame["extents"][1]) * scale), round(w * scale), round(h * scale))

    # The About window, opened again and again.

    def test_about_has_the_focus_at_every_opening(self):
        session = self.session
        app, main = self.start(clock="1999-06-01 12:00:00")
        for opening in range(1, ABOUT_OPENINGS + 1):
            with self.subTest(opening=opening):
                main.keys("alt+h", "a")
                about = app.wait_window(clock.ABOUT_TITLE)
                desktop.wait_for(session.active_window, lambda w: w == about.id, timeout=5,
                                 what=f"the About window to have the focus (opening {opening})")
                about.keys("Return")
                desktop.wait_for(lambda: app.windows(clock.ABOUT_TITLE), lambda w: not w,
                                 timeout=5, what="the About window closed")
                desktop.wait_for(session.active_window, lambda w: w == main.id, timeout=5,
                                 what="the focus back on the main window")

    # Minimised: the compact count in the title.

    def test_compact_title_while_minimised(self):
        app, main = self.start(clock="1999-12-31 23:59:30")
        main.minimise()
        desktop.wait_for(main.title, lambda t: re.fullmatch(clock.COMPACT_TITLE, t or ""),
                         timeout=5, what="the compact count in the title")
        # It counts on, one second a tick, the icon name with it.
        first = main.title()
        desktop.wait_for(main.title, lambda t: t != first and re.fullmatch(clock.COMPACT_TITLE, t),
                         timeout=5, what="the compact count to tick")
        main.restore()
        desktop.wait_for(main.title, lambda t: t == clock.MAIN_TITLE, timeout=5,
                         what="the title back to the name")

    # Ctrl+S: the desk's own date and time settings.

    def test_ctrl_s_opens_the_desks_date_and_time_settings(self):
        session = self.session
        app, main = self.start(clock="1999-06-01 12:00:00")
        main.keys("ctrl+s")
        program = session.settings_program
        if program is None:
            self.assert_says_no_settings_program_is_installed(app, main)
            return
        # Python programs (cinnamon-settings) take a while to load under a software-drawn
        # compositor.
        pids = desktop.wait_for(session.settings_processes, timeout=30,
                                what=f"{' '.join(program)} to start")
        # Its window: an X window on an X11 desk, a Wayland one (read over AT-SPI) on Wayland.
        name = os.path.basename(program[0])
        desktop.wait_for(lambda: self.has_window(pids[0], name), timeout=30,
                         what=f"a window of {name}")
        self.keep("settings")
        self.assertTrue(app.running())

    def assert_says_no_settings_program_is_installed(self, app, main):
        """Where the desk has none, the clock says which programs it looked for: each one
        that Debian ships, so that a user knows what to install."""
        session = self.session
        message = desktop.wait_for(lambda: [w for w in app.windows(clock.MAIN_TITLE) if w != main],
                                   lambda w: len(w) == 1, timeout=10, what="the message window")[0]
        text = desktop.wait_for(lambda: self.message_text(app), timeout=10,
                                what="the message's text over AT-SPI")
        self.keep("settings")
        self.assertIn("Could not start the date and time settings.", text)
        named = re.search(r"None of these programs is installed: (.+)\.", text)
        self.assertIsNotNone(named, text)
        self.assertLessEqual(set(named.group(1).split(", ")), set(DEBIAN_SETTINGS_PROGRAMS),
                             "named programs that Debian does not ship")
        # The clock runs on beside it, and Return closes it.
        before = clock.clock_lines(session, app)[1]
        desktop.wait_for(lambda: clock.clock_lines(session, app)[1], lambda t: t != before,
                         timeout=5, what="the clock to tick with the message open")
        message.keys("Return")
        desktop.wait_for(message.exists, lambda e: not e, timeout=5, what="the message closed")

    def message_text(self, app):
        """Every text of the one top-level accessible of `app` that is not its main frame,
        joined by lines."""
        tree = self.session.accessible_tree(pid=app.pid)
        others = [c for c in tree["children"] if c["role_id"] != ROLE_FRAME]
        if len(others) != 1:
            return None
        return "\n".join(n["text"] or n["name"] for n in desktop.walk(others[0])
                         if n["text"] or n["name"])

    def has_window(self, pid, name):
        if self.session.windows(pid=pid):
            return True
        tree = self.session.accessible_tree(pid=pid, timeout=10)
        return any(c["role"] == "frame" for c in tree["children"])

    # The accessibility desktop.

    def test_once_on_the_accessibility_desktop(self):
        app, main = self.start(clock="1999-06-01 12:00:00")
        desktop.wait_for(lambda: clock.clock_lines(self.session, app),
                         lambda lines: len(lines) == 4, timeout=20,
                         what="the clock's lines over the accessibility bus")
        self.assertEqual(self.session.accessible_applications(app.pid), ["tindrel"])
        # Where a magnifier or Orca's mouse review looks for the window: its place and size
        # on the screen (the client area or the frame, as the toolkit counts it). Qt's
        # bridge tells them in Qt's device-independent pixels, the screen's over the
        # window's scale (100/96 on MATE), each rounded: within one of those of the screen.
        tree = self.session.accessible_tree(pid=app.pid)
        frame = next(c for c in tree["children"] if c["name"] == clock.MAIN_TITLE)
        scale = self.session.toolkit_scale()
        told = [v * scale for v in frame["extents"]]
        places = (main.geometry(), main.frame_geometry())
        self.assertTrue(any(all(abs(a - b) <= scale for a, b in zip(told, place))
                            for place in places), (frame["extents"], scale, places))

    # Orca.

    def test_orca_speaks_the_present_second(self):
        app, main = self.start(clock="1999-12-31 23:59:30")
        orca = Orca(self.session)
        transcript = []
        self.addCleanup(lambda: print("\n--- Orca ---\n" + "\n".join(transcript)))

        def fresh(name, mark, asked):
            spoken = orca.wait_reading(mark, name)
            transcript.append(f"{name} [asked {asked:%X}, spoken {spoken:%X}]: "
                              + " | ".join(orca.since(mark)))
            self.assertGreaterEqual(spoken, asked - FRESH, f"{name}: stale")
            self.assertLessEqual(spoken, self.reading(app), name)
        if self.session.orca_starts_on_the_window_manager:
            # Orca takes the window manager's own accessible window for the active one; a
            # user moves the focus, here to the About window and back, and Orca follows it.
            orca.wait_said(0, lambda u: u == "window", "the window manager's window")
            mark = orca.mark()
            main.keys("alt+h", "a")
            about = app.wait_window(clock.ABOUT_TITLE)
            # As a user hears it open before closing it: a Return typed before Orca has
            # caught up leaves Orca on the menu item, gone with the menu, and silent.
            orca.wait_said(mark, lambda u: u.startswith(clock.ABOUT_TITLE), "the About window")
            about.keys("Return")
            desktop.wait_for(about.exists, lambda e: not e, timeout=5, what="About closed")
            asked = self.reading(app)
            fresh("About, Return", mark, asked)
        else:
            asked = self.reading(app)
            fresh("at start", 0, asked)
        # Where Am I, twice, each past what Orca may still keep of the last answer: the
        # lines of that second each time.
        for ask in (1, 2):
            orca.wait_quiet(quiet=1.0)
            last = asked
            desktop.wait_for(lambda: self.reading(app), lambda r: r > last + FRESH,
                             timeout=10, what="the clock past the last question")
            mark = orca.mark()
            asked = self.reading(app)
            self.session.type_key("KP_Enter")
            fresh(f"Where Am I ({ask})", mark, asked)

    def reading(self, app):
        return clock.parse_date_line(self.lines(app)[1])

    # The desk's dark style, while the program runs.

    def test_dark_style_repaints_both_windows(self):
        # A clock that stands still under libfaketime never takes Plasma's new scheme (one
        # whose faked time runs does): this one runs.
        windows = self.open({}, running=True)

        def colours(screen):
            return window_colours(windows, screen).values()
        for dark, scheme in ((True, "adwaita_dark"), (False, "light")):
            with self.subTest(dark=dark):
                self.session.set_dark(dark)
                screen = self.look(windows, scheme, ready=lambda s: all(
                    (luminance(c) < 0.2) if dark else (luminance(c) > 0.5) for c in colours(s)))
                self.assert_readable_and_sunken(schemes.SCHEMES[scheme], windows, screen)
                self.keep(f"style-{scheme}", os.path.join(self.session.dir, f"{scheme}.png"))


def crop(pixels, rect, part):
    """The pixels of `part` out of those of `rect` (row by row), both on the screen."""
    x, y, w, _ = rect
    return [pixels[(py - y) * w + (px - x)]
            for py in range(part[1], part[1] + part[3]) for px in range(part[0], part[0] + part[2])]


def intersection(a, b):
    left, top = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (left, top, max(0, right - left), max(0, bottom - top))


def _selected(session):
    asked = os.environ.get("TINDREL_SESSIONS", "").split()
    return session.name in asked or session.root in asked


for _session in real_session.SESSIONS.values():
    _name = "Session_" + _session.name.replace("-", "_")
    globals()[_name] = type(_name, (SessionWalkThrough, unittest.TestCase),
                            {"SESSION": _session})


def load_tests(loader, tests, pattern):
    """Only the sessions asked for: the others' roots do not hold their desktops."""
    suite = unittest.TestSuite()
    for session in real_session.SESSIONS.values():
        if _selected(session):
            name = "Session_" + session.name.replace("-", "_")
            suite.addTests(loader.loadTestsFromTestCase(globals()[name]))
    return suite


if __name__ == "__main__":
    unittest.main()
