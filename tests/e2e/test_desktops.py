"""The program under the window managers of the big desktops, from the same test code: one
session per window manager walks through what a user of that desktop sees and does."""

import os
import re
import subprocess
import unittest

import clock
import desktop

ABOVE = "_NET_WM_STATE_ABOVE"

# What each window manager does itself that the program cannot change.
KNOWN_GAPS = {
    # Openbox offers minimising for every window, whatever its hints ask for.
    "openbox": {"minimises_about"},
    # KWin under Wayland sets the frame only after the map and leaves the window where it was
    # put, so the clock moves it once, by the title bar's half, about 10 ms after the map.
    "kwin-wayland": {"moves_after_map"},
}


class DesktopWalkThrough:
    """Mixed into one TestCase per window manager (WINDOW_MANAGER names it), or per whole
    desktop (DESK names one of desktop.DESKS: its window manager, session and Qt theme)."""

    WINDOW_MANAGER = None
    DESK = None

    def setUp(self):
        if not clock.TINDREL:
            self.skipTest("TINDREL_EXE does not name the program")
        self.session = desktop.Session(window_manager=self.WINDOW_MANAGER, desk=self.DESK,
                                       accessibility=True)
        self.addCleanup(self._close_session)
        self.gaps = KNOWN_GAPS.get(self.session.window_manager.name, set())

    def _close_session(self):
        self.session.close()
        self.assertEqual(self.session.leftovers(), [], "processes left behind")
        # The window manager's own teardown ended its helpers, not the last-resort sweep.
        self.assertEqual(self.session.swept, [], "processes only the final sweep stopped")

    def _keep_screenshot(self, name):
        # Kept with the session's folder when TINDREL_E2E_KEEP=1, for a look at both windows.
        if os.environ.get("TINDREL_E2E_KEEP") == "1":
            try:
                self.session.screenshot(os.path.join(self.session.dir, f"{name}.png"))
            except desktop.CommandFailed as error:    # a rootless Xwayland has no root image
                print("no screenshot:", error)

    def assert_centred(self, window):
        """The whole frame in the middle of the screen, within 2 pixels. A window manager
        may set the frame after mapping the window, which then moves once: waited for."""
        def off_centre():
            x, y, w, h = window.frame_geometry()
            return (abs(x + w / 2 - self.session.width / 2),
                    abs(y + h / 2 - self.session.height / 2))
        desktop.wait_for(off_centre, lambda d: max(d) <= 2, timeout=5,
                         what=f"the frame of {window} centred on the screen")

    def assert_icon_name_is_title(self, window):
        def names():
            title = window.title()
            icon = window.property_text("WM_ICON_NAME") or ""
            net_icon = window.property_text("_NET_WM_ICON_NAME") or ""
            return title, icon, net_icon
        desktop.wait_for(names, lambda n: n[0] and all(f'= "{n[0]}"' in v for v in n[1:]),
                         timeout=5, what=f"icon names of {window} equal to its title")

    def assert_on_top(self, app, main, on, after):
        """The window's state and its Always on top mark, read by a screen reader, are both
        `on` (waited for) after `after`."""
        said = f"{'set' if on else 'cleared'} after {after}"
        desktop.wait_for(main.states, lambda s: (ABOVE in s) == on, timeout=5,
                         what=f"{ABOVE} {said}")
        desktop.wait_for(lambda: clock.item_checked(self.session, app, "Always on top"),
                         lambda checked: checked == on, timeout=5, what=f"the mark {said}")

    def assert_shown_in_one_place(self, places):
        """The window stayed where it was first seen on the screen, frame and all."""
        self.assertTrue(places, "the main window was never seen on the screen in its frame")
        if "moves_after_map" not in self.gaps:
            self.assertEqual(places[1:], [], f"moved after it was shown, from {places[0]} "
                                             "(client x, y, frame x, y)")

    def test_walk_through(self):
        session = self.session
        watch = desktop.PlaceWatch(session, clock.MAPWATCH) if clock.MAPWATCH else None
        app = session.launch([clock.TINDREL], env=clock.clock_env(clock="1999-06-01 12:00:00"),
                             accessibility=True)
        if watch:
            watch.follow(app.pid)
        main = app.wait_window(clock.MAIN_TITLE, timeout=20)

        # Placed: centred with its frame, fixed in size, labelled by its title. (Without a
        # frame, say for want of KWin's decoration plugin, centring would prove nothing.)
        desktop.wait_for(main.frame_extents, lambda e: e[2] > 0, timeout=5,
                         what="a title bar on the main window")
        self.assert_centred(main)
        x, y, width, height = main.geometry()
        self.assertEqual(width, clock.CLIENT_WIDTH)
        self.assertGreater(height, clock.CLIENT_HEIGHT)     # the menu bar comes on top
        hints = main.normal_hints()
        self.assertEqual((hints.get("minimum size"), hints.get("maximum size")),
                         ((width, height), (width, height)), hints)
        self.assert_icon_name_is_title(main)
        placed = main.geometry()
        # The desk's integration is what the clock really runs with (or none, without one).
        expected = self.session.desk.integration() if self.session.desk else set()
        self.assertEqual(desktop.qt_integration(app.pid), expected)

        # Always on top, in place.
        main.keys("ctrl+a")
        self.assert_on_top(app, main, True, "Ctrl+A")
        self.assertEqual(main.geometry(), placed)

        # The About window: no taskbar button, not transient, focused when it opens.
        main.keys("alt+h", "a")
        about = app.wait_window(clock.ABOUT_TITLE)
        desktop.wait_for(session.active_window, lambda w: w == about.id, timeout=5,
                         what="the About window to have the focus")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", about.states())
        self.assertNotEqual(about.transient_for(), main.id)
        if "minimises_about" not in self.gaps:
            self.assertNotIn("_NET_WM_ACTION_MINIMIZE", about.atoms("_NET_WM_ALLOWED_ACTIONS"))
        self.assert_icon_name_is_title(about)
        self._keep_screenshot("both-windows")

        # Active and overlapping the on-top main window, it stays below it: in the window
        # manager's stacking and in the X server's.
        session.run(["xdotool", "windowmove", str(about.id), str(x + 40), str(y + 20)])
        about.activate()
        desktop.wait_for(session.stacking, lambda s: about.id in s and main.id in s, timeout=5,
                         what="both windows in the stacking order")
        stacking = session.stacking()
        self.assertGreater(stacking.index(main.id), stacking.index(about.id), stacking)
        frames = session.server_stacking()
        self.assertGreater(frames.index(session.frame_of(main)),
                           frames.index(session.frame_of(about)), "drawn below the About window")
        self._keep_screenshot("on-top")

        # Return closes it; the focus goes back to the main window.
        about.keys("Return")
        desktop.wait_for(about.exists, lambda e: not e, timeout=5, what="the About window gone")
        desktop.wait_for(session.active_window, lambda w: w == main.id, timeout=5,
                         what="the focus back on the main window")
        # Settled by now: where the main window was, from its map until here.
        if watch:
            self.assert_shown_in_one_place(watch.places())

        # Taken off the top from outside (a tool, the title bar's own menu), then back on and
        # off by Ctrl+A; put on top from outside, then off by Ctrl+A. The mark follows every
        # change, whoever made it, and Ctrl+A flips the state the window is in. In place.
        for act, on in (("remove", False), ("ctrl+a", True), ("ctrl+a", False), ("add", True),
                        ("ctrl+a", False)):
            if act == "ctrl+a":
                main.keys("ctrl+a")
            else:
                session.run(["wmctrl", "-i", "-r", hex(main.id), "-b", f"{act},above"])
            self.assert_on_top(app, main, on,
                               "Ctrl+A" if act == "ctrl+a" else f"wmctrl -b {act},above")
            self.assertEqual(main.geometry(), placed)

        # Minimised, the title (and icon name) is the compact count; restored, the name.
        main.minimise()
        desktop.wait_for(main.title, lambda t: re.fullmatch(clock.COMPACT_TITLE, t or ""),
                         timeout=5, what="the compact count in the title")
        self.assert_icon_name_is_title(main)
        main.restore()
        desktop.wait_for(main.title, lambda t: t == clock.MAIN_TITLE, timeout=5,
                         what="the title back to the name")

        # The close box ends the program.
        main.close()
        self.assertEqual(app.wait_exit(), 0, app.output())


class FrameSetAfterMapping(unittest.TestCase):
    """A window manager that tells the frame only once the window is mapped (KWin does),
    played by the test on a bare X server: it sets _NET_FRAME_EXTENTS itself."""

    def setUp(self):
        if not clock.TINDREL:
            self.skipTest("TINDREL_EXE does not name the program")
        self.session = desktop.Session(window_manager=False)
        self.addCleanup(self.session.close)

    def find(self, title):
        out = self.session.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               check=False)
        ids = [int(v) for v in out.split()]
        return desktop.Window(self.session, ids[0]) if len(ids) == 1 else None

    def set_frame(self, window, left, right, top, bottom):
        self.session.run(["xprop", "-id", str(window.id), "-f", "_NET_FRAME_EXTENTS", "32c",
                          "-set", "_NET_FRAME_EXTENTS", f"{left}, {right}, {top}, {bottom}"])

    def settled(self, app, main):
        """Waits until the program has handled what came before: it opens its About window
        on keys typed after them, and X delivers events in order."""
        self.session.run(["xdotool", "windowfocus", "--sync", str(main.id)])
        self.session.run(["xdotool", "key", "--delay", "40", "alt+h", "a"])
        about = desktop.wait_for(lambda: self.find(clock.ABOUT_TITLE), timeout=5,
                                 what="the About window")
        self.session.run(["xdotool", "key", "Return"])
        desktop.wait_for(lambda: self.find(clock.ABOUT_TITLE), lambda w: w is None, timeout=5,
                         what="the About window closed")
        return about

    def centred(self, place, size, left, right, top, bottom):
        """Whether a client area at `place` has its frame in the middle of the screen (within
        a pixel, which odd sizes leave to rounding)."""
        x, y = place[0] - left, place[1] - top
        width, height = size[0] + left + right, size[1] + top + bottom
        return (abs(2 * x + width - self.session.width) <= 2
                and abs(2 * y + height - self.session.height) <= 2)

    def test_moves_once_to_centre_its_frame_unless_moved_first(self):
        frame, later_frame = (3, 5, 31, 3), (10, 10, 60, 10)
        for moved_first in (False, True):
            with self.subTest(moved_first=moved_first):
                app = self.session.launch([clock.TINDREL], env=clock.clock_env())
                main = desktop.wait_for(lambda: self.find(clock.MAIN_TITLE), timeout=20,
                                        what="the main window")
                x, y, width, height = main.geometry()
                # No frame known when it was mapped: its client area is what is centred.
                self.assertTrue(self.centred((x, y), (width, height), 0, 0, 0, 0), (x, y))
                if moved_first:
                    self.session.run(["xdotool", "windowmove", "--sync", str(main.id), "10", "20"])
                self.set_frame(main, *frame)
                if moved_first:
                    self.settled(app, main)
                    placed = main.geometry()[:2]
                    self.assertEqual(placed, (10, 20))
                else:
                    placed = desktop.wait_for(
                        lambda: main.geometry()[:2],
                        lambda p: self.centred(p, (width, height), *frame), timeout=5,
                        what="the frame centred")
                # A frame that changes again afterwards moves it no more.
                self.set_frame(main, *later_frame)
                self.settled(app, main)
                self.assertEqual(main.geometry(), (*placed, width, height))
                app.stop()


class LayoutOnEachDesk(unittest.TestCase):
    """The toolkit tests of both windows' layout (the controls' places, the frames, the
    boxes, the fonts and their fit) again on the X server of each desk, with the platform
    theme and style that the desk's session gives Qt, instead of offscreen."""

    QT_TESTS = os.environ.get("TINDREL_QT_TESTS", "")
    LAYOUT = "Layout/*:Windows/WindowFrame.*:PictureBoxes.*:Fonts/*:Fonts.*:FontFit.*"

    def setUp(self):
        if not self.QT_TESTS:
            self.skipTest("TINDREL_QT_TESTS does not name the toolkit tests")

    def test_layout_tables_hold_on_each_desk(self):
        for name in [None, *desktop.DESKS]:
            with self.subTest(desk=name or "bare"), desktop.Session(desk=name) as session:
                # The loader names each library it loads: the desk's theme must be among them.
                env = dict(session.env, LD_DEBUG="files",
                           TINDREL_TEST_SHIPPED_FONTS=os.environ["TINDREL_TEST_SHIPPED_FONTS"])
                result = subprocess.run(
                    [self.QT_TESTS, "--gtest_brief=1", f"--gtest_filter={self.LAYOUT}",
                     "-platform", "xcb"], env=env, capture_output=True, text=True, timeout=120,
                    errors="replace")
                self.assertEqual(result.returncode, 0, result.stdout[-4000:])
                self.assertRegex(result.stdout, r"PASSED.* [1-9]\d* tests")
                loaded = set(re.findall(
                    r"file=\S*/qt6/plugins/(?:platformthemes|styles)/([^/\s]+\.so) +\[\d+\]; +"
                    r"dynamically loaded", result.stderr))
                expected = session.desk.integration() if session.desk else set()
                self.assertEqual(loaded, {n for n in expected if n.endswith(".so")})
            self.assertEqual(session.leftovers(), [], "processes left behind")


def _case(name, **attributes):
    return type(f"Desktop_{name.replace('-', '_')}", (DesktopWalkThrough, unittest.TestCase),
                attributes)


# The bare window managers (Qt's generic theme), then the whole desktops.
for _name in desktop.WINDOW_MANAGERS:
    globals()[_case(_name).__name__] = _case(_name, WINDOW_MANAGER=_name)
for _name in desktop.DESKS:
    globals()[_case(_name).__name__] = _case(_name, DESK=_name)
