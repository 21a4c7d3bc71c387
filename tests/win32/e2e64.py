"""Tindrel.exe end to end under 64-bit Wine, on a private Xvfb with openbox.

The clock is pinned with libfaketime to the last minute of 1999, in UTC, en-US. The X side
(titles, states, geometry) is read through xprop and xwininfo as for the Linux program;
the label texts and window styles, which X does not show, through window_probe.exe, a
Windows program that lists the windows of the same Wine session.
"""

import os
import subprocess
import tempfile
import time
import unittest
from datetime import date, datetime, timedelta, timezone

from wine_desktop import desktop, from_build, start_program, start_wine_session

START_TIMEOUT = 120  # a new Wine session starts its services first
TIMEOUT = 30
CLOCK_START = datetime(1999, 12, 31, 23, 59, 30, tzinfo=timezone.utc)
WS_EX_TOPMOST = 0x8

WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def readout(t):
    """(date-and-time line, mode heading, count line, compact title) of one reading, en-US."""
    d = (date(2000, 1, 1) - t.date()).days
    if t.year < 2000:
        heading = "Time left till Year 2000:"
        fields = (d - 1, 23 - t.hour, 59 - t.minute, 60 - t.second)
        title_days = d - 1
    else:
        heading = "Time Since Year 2000 Passed:"
        fields = (abs(d), t.hour, t.minute, t.second)
        title_days = d
    hour12 = t.hour % 12 or 12
    line = (f"{WEEKDAYS[t.weekday()]}, {MONTHS[t.month - 1]} {t.day} {t.year}  -  "
            f"{hour12}:{t.minute:02}:{t.second:02} {'AM' if t.hour < 12 else 'PM'}")
    count = "Days: {}   Hours: {}   Minutes: {}   Seconds: {}".format(*fields)
    compact = "D:{}  H:{}  M:{}  S:{}".format(title_days, *fields[1:])
    return line, heading, count, compact


class Probe:
    """The windows of the Wine session as window_probe.exe lists them."""

    FIELDS = ("kind", "handle", "parent", "cls", "style", "exstyle", "x", "y", "width",
              "height", "client_width", "client_height", "text")

    def __init__(self, session):
        self.session = session
        self.argv = [from_build("TINDREL_WINE_RUN"), from_build("TINDREL_WINEPREFIX"),
                     from_build("TINDREL_PROBE")]

    def windows(self):
        out = self.session.run(self.argv, timeout=60)
        rows = []
        for line in out.splitlines():
            values = line.split("\t")
            if len(values) != len(self.FIELDS):
                raise desktop.CommandFailed(f"window_probe: unexpected line {line!r}")
            row = dict(zip(self.FIELDS, values))
            for key in ("style", "exstyle"):
                row[key] = int(row[key], 16)
            for key in ("x", "y", "width", "height", "client_width", "client_height"):
                row[key] = int(row[key])
            rows.append(row)
        return rows

    def main_window(self):
        """The main window and its clock labels, top to bottom, or None."""
        rows = self.windows()
        for top in (r for r in rows if r["kind"] == "window"):
            panel = [r for r in rows if r["parent"] in
                     {c["handle"] for c in rows if c["parent"] == top["handle"]}]
            if any(r["text"] == "Current Date and Time:" for r in panel):
                return top, [r["text"] for r in sorted(panel, key=lambda r: r["y"])]
        return None

    def top_level_titles(self):
        return [r["text"] for r in self.windows() if r["kind"] == "window"]

    def msaa(self, title):
        """What a screen reader reads of the window through MSAA: (depth, role, name, states,
        description) rows, depth first, as window_probe.exe msaa prints them."""
        out = self.session.run(self.argv + ["msaa", title], timeout=60)
        return [tuple((line.split("\t") + [""] * 5)[:5]) for line in out.splitlines()]

    def events(self, title, seconds):
        """{(event, window class): count} of the accessibility events the program of that
        window raises in that many seconds."""
        out = self.session.run(self.argv + ["events", title, str(seconds)], timeout=60)
        return {tuple(line.split("\t")[:2]): int(line.split("\t")[2])
                for line in out.splitlines()}

    def topmost(self, title, on):
        """Puts the window on top or takes it off from this other process, as a tool that
        keeps windows on top does."""
        self.session.run(self.argv + ["topmost", title, "on" if on else "off"], timeout=60)

    def focus(self, title):
        """(role, name, states) of the object that has the focus in the window."""
        return tuple(self.session.run(self.argv + ["focus", title], timeout=60)
                     .rstrip("\n").split("\t"))


def crop(session, path, rect):
    """A screenshot of the rectangle (a row of the probe: x, y, width, height) into path."""
    session.screenshot(path)
    session.run(["convert", path, "-crop", f"{rect['width']}x{rect['height']}+{rect['x']}+"
                 f"{rect['y']}", "+repage", path], timeout=30)
    return path


def differing_pixels(a, b):
    """How many pixels of two pictures differ (ImageMagick's compare)."""
    result = subprocess.run(["compare", "-metric", "AE", a, b, os.devnull],
                            capture_output=True, text=True, timeout=30)
    return int(float(result.stderr.split()[0]))


class WineDesktopTest(unittest.TestCase):

    def setUp(self):
        self.session = desktop.Session()
        self.addCleanup(self.session.close)
        # One offset for every process of the session, the Wine server's included.
        self.offset = int(CLOCK_START.timestamp() - time.time())
        self.app = start_program(self.session, env={
            "LD_PRELOAD": desktop.FAKETIME_LIB, "FAKETIME": f"{self.offset:+d}",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1", "NO_FAKE_STAT": "1",
            "TZ": "UTC", "LC_ALL": "en_US.UTF-8", "LANG": "en_US.UTF-8"})
        self.probe = Probe(self.session)
        self.main = self.app.wait_window("Tindrel", timeout=START_TIMEOUT)

    def now(self):
        return datetime.fromtimestamp(int(time.time()) + self.offset, timezone.utc)

    def recent_readouts(self):
        """Readouts of the last few seconds: a tick may come late, and reading takes time."""
        now = self.now()
        return [readout(now - timedelta(seconds=s)) for s in range(-1, 10)]

    def exit_by_menu(self, window):
        window.keys("alt+o", "x")
        self.assertEqual(self.app.wait_exit(TIMEOUT), 0, self.app.output())
        desktop.wait_for(lambda: self.session.windows(pid=self.app.pid), lambda w: w == [],
                         TIMEOUT, "no window of the program left")


class MainWindow(WineDesktopTest):

    def test_clock_title_on_top_and_exit(self):
        main = self.main
        self.assertEqual(main.wm_state(), "Normal")

        # Centred as Windows centres a window: its rectangle, frame and all, in the middle of
        # the work area (here the whole screen).
        top, _ = desktop.wait_for(self.probe.main_window, what="the main window in the probe")
        self.assertLessEqual(abs(2 * top["x"] + top["width"] - self.session.width), 1, top)
        self.assertLessEqual(abs(2 * top["y"] + top["height"] - self.session.height), 1, top)
        self.assertEqual((top["client_width"], top["client_height"]), (281, 126))
        # X shows that rectangle less Windows' borders and caption, in the window manager's
        # frame: Wine draws the menu bar itself. The two frames differ (Wine 10's caption is
        # taller than openbox's title bar), so the X frame is not measured here.
        x, y, width, height = main.geometry()
        border = (top["width"] - top["client_width"]) // 2
        self.assertEqual((x, width, y + height),
                         (top["x"] + border, top["client_width"],
                          top["y"] + top["height"] - border), (main.geometry(), top))

        # The three clock lines hold one reading of the pinned clock.
        _, labels = self.probe.main_window()
        self.assertEqual(labels[0], "Current Date and Time:")
        self.assertIn(tuple(labels[1:4]), [r[:3] for r in self.recent_readouts()], labels)

        # Minimised, the title is the compact count at the next tick; restored, "Tindrel".
        main.minimise()
        desktop.wait_for(main.title, lambda t: t in [r[3] for r in self.recent_readouts()],
                         TIMEOUT, "the compact count in the title")
        main.restore()
        desktop.wait_for(main.title, lambda t: t == "Tindrel", TIMEOUT, "the title Tindrel")

        # Ctrl+A puts the window on top and back, where it is.
        place = main.geometry()
        for on in (True, False):
            main.keys("ctrl+a")
            desktop.wait_for(main.states, lambda s: ("_NET_WM_STATE_ABOVE" in s) == on,
                             TIMEOUT, f"_NET_WM_STATE_ABOVE {'set' if on else 'cleared'}")
            top, _ = self.probe.main_window()
            self.assertEqual(bool(top["exstyle"] & WS_EX_TOPMOST), on, top)
            self.assertEqual(main.geometry(), place)

        self.exit_by_menu(main)


class OnTopFromAnotherProgram(WineDesktopTest):
    """Another program puts the clock's window on top or takes it off with SetWindowPos:
    the Always on top mark follows, and Ctrl+A flips the band the window is in.

    Wine lets no other process read a menu (GetMenuState) and has no MSAA object for it, so
    the mark is read where the user sees it: in the Options menu as drawn, against the same
    menu drawn with the mark the command set and with none.
    """

    def options_menu(self, name):
        """A picture of the Options menu, opened with Alt+O and closed again."""
        self.session.run(["xdotool", "mousemove", "0", "0"])   # nothing under the pointer
        self.main.keys("alt+o")
        popup = desktop.wait_for(
            lambda: [r for r in self.probe.windows() if r["kind"] == "window"
                     and r["cls"] == "#32768"], lambda p: len(p) == 1, TIMEOUT,
            "the Options menu open")[0]
        pictures = [os.path.join(self.session.dir, f"menu-{name}-{i}.png") for i in (0, 1)]
        taken = []

        def settled():
            # Two pictures in a row alike: the menu is drawn whole.
            taken.append(crop(self.session, pictures[len(taken) % 2], popup))
            return len(taken) > 1 and differing_pixels(*pictures) == 0
        desktop.wait_for(settled, timeout=TIMEOUT, what="the Options menu drawn")
        self.session.run(["xdotool", "key", "--delay", "40", "Escape", "Escape"])
        desktop.wait_for(lambda: [r for r in self.probe.windows() if r["cls"] == "#32768"],
                         lambda p: p == [], TIMEOUT, "the Options menu closed")
        return pictures[0]

    def assert_on_top(self, on, after):
        said = f"{'set' if on else 'cleared'} after {after}"
        desktop.wait_for(lambda: bool(self.probe.main_window()[0]["exstyle"] & WS_EX_TOPMOST),
                         lambda topmost: topmost == on, TIMEOUT, f"WS_EX_TOPMOST {said}")
        desktop.wait_for(self.main.states, lambda s: ("_NET_WM_STATE_ABOVE" in s) == on,
                         TIMEOUT, f"_NET_WM_STATE_ABOVE {said}")

    def test_the_mark_follows_and_ctrl_a_flips_the_band(self):
        place = self.main.geometry()
        unmarked = self.options_menu("unmarked")
        marked = None
        for step, (act, on) in enumerate((("on", True), ("ctrl+a", False), ("ctrl+a", True),
                                          ("off", False), ("ctrl+a", True))):
            after = "Ctrl+A" if act == "ctrl+a" else f"SetWindowPos from outside ({act})"
            if act == "ctrl+a":
                self.main.keys("ctrl+a")
            else:
                self.probe.topmost("Tindrel", act == "on")
            self.assert_on_top(on, after)
            self.assertEqual(self.main.geometry(), place)
            menu = self.options_menu(f"step{step}")
            if on and marked is None:
                # The first mark, set by another program's SetWindowPos, is one to see.
                self.assertNotEqual(differing_pixels(menu, unmarked), 0, f"no mark after {after}")
                marked = menu
            else:
                expected = marked if on else unmarked
                self.assertEqual(differing_pixels(menu, expected), 0,
                                 f"the mark after {after}: {menu} against {expected}")
        self.exit_by_menu(self.main)


class AboutWindow(WineDesktopTest):

    def about_windows(self):
        return self.session.windows(pid=self.app.pid, title="About Tindrel")

    def open_about(self):
        self.main.keys("alt+h", "a")
        return desktop.wait_for(self.about_windows, lambda w: len(w) == 1, TIMEOUT,
                                "one About window")[0]

    def test_one_about_window_without_taskbar_entry(self):
        about = self.open_about()
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", about.states())
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", self.main.states())
        self.assertNotEqual(about.transient_for(), self.main.id)

        # About again (it may bring the About window to the front); Ctrl+A typed into the
        # main window after it shows when the program has handled both.
        self.main.keys("alt+h", "a")
        self.main.keys("ctrl+a")
        desktop.wait_for(self.main.states, lambda s: "_NET_WM_STATE_ABOVE" in s, TIMEOUT,
                         "_NET_WM_STATE_ABOVE after the second About")
        self.assertEqual(self.about_windows(), [about])
        self.assertEqual(self.probe.top_level_titles().count("About Tindrel"), 1)

        # Enter presses its Exit button; the clock runs on.
        about.keys("Return")
        desktop.wait_for(self.about_windows, lambda w: w == [], TIMEOUT, "the About window gone")
        self.assertTrue(self.app.running())
        desktop.wait_for(self.main.title, lambda t: t == "Tindrel", TIMEOUT)

    def test_exit_closes_the_about_window_too(self):
        self.open_about()
        self.exit_by_menu(self.main)


class ScreenReader(WineDesktopTest):
    """What MSAA gives a screen reader, read from another process as a screen reader reads.

    Labels and the button keep the system's objects, named by their text: Wine 8 gives them
    the role "client" where Windows gives "static text" and "push button". Wine's object for
    a whole window answers no role, name or state, and it has no menu object (E_NOTIMPL), so
    the menu's check mark is not read here.
    """

    LABEL = {"client", "static text"}
    BUTTON = {"client", "push button"}

    def assert_rows(self, rows, expected):
        """The rows from the client object down, against (depth, roles, name, states,
        description) with a set of roles where the system's object answers."""
        rows = [r for r in rows if r[0] != "0" and r[1] != "error"]
        self.assertEqual(len(rows), len(expected), rows)
        for row, (depth, roles, name, states, description) in zip(rows, expected):
            self.assertEqual(row[0], depth, row)
            self.assertIn(row[1], roles if isinstance(roles, set) else {roles}, row)
            self.assertEqual(row[2:], (name, states, description), row)

    def test_names_roles_and_the_clock_as_it_is_now(self):
        def clock_rows():
            rows = self.probe.msaa("Tindrel")
            for line, heading, count, _ in self.recent_readouts():
                lines = ("Current Date and Time:", line, heading, count)
                if rows[2][4] == "\\n".join(lines) and tuple(r[2] for r in rows[3:7]) == lines:
                    return rows, lines
            return None

        rows, lines = desktop.wait_for(clock_rows, timeout=TIMEOUT,
                                       what="the panel and its labels at one reading")
        self.assert_rows(rows, [
            ("1", "client", "Tindrel", "focusable", ""),
            ("2", "grouping", "Clock", "focused,focusable", "\\n".join(lines)),
            *[("3", self.LABEL, text, "focusable", "") for text in lines],
            ("2", self.LABEL, "Brisvane - www.brisvane.example", "focusable", ""),
        ])
        self.assertEqual(self.probe.focus("Tindrel"), ("grouping", "Clock", "focused,focusable"))

        # Ticking, the clock announces nothing by itself. (Wine raises no name change for a
        # label's new text; Windows does, which screen readers leave unspoken.)
        self.assertEqual(self.probe.events("Tindrel", 5), {})

        self.main.keys("alt+h", "a")
        about = desktop.wait_for(
            lambda: self.session.windows(pid=self.app.pid, title="About Tindrel"),
            lambda w: len(w) == 1, TIMEOUT, "one About window")[0]
        details = ["Tindrel", "Copyright (C) 1998 Brisvane", "Email: clock@brisvane.example",
                   "Web: www.brisvane.example",
                   "The Millennium is almost here...          Are your computers ready?"]
        distribution = "Freeware: share it freely, but do not sell it."
        frame = ("grouping", "Product details", "focused,focusable")
        desktop.wait_for(lambda: self.probe.focus("About Tindrel"), lambda f: f == frame,
                         TIMEOUT, "the focus on the About frame")
        self.assert_rows(self.probe.msaa("About Tindrel"), [
            ("1", "dialog", "About Tindrel", "focusable",
             "\\n".join(details + [distribution])),
            ("2", "grouping", "Product details", "focused,focusable", "\\n".join(details)),
            *[("3", self.LABEL, text, "focusable", "") for text in details],
            ("2", "graphic", "Tindrel", "focusable", ""),
            ("2", self.LABEL, distribution, "focusable", ""),
            ("2", self.BUTTON, "Exit", "focusable", ""),
        ])

        # Tab through the About window: each stop named, then round to the frame.
        for role, name in ((("graphic",), "Tindrel"), (("client", "push button"), "Exit"),
                           (("grouping",), "Product details")):
            about.keys("Tab")
            desktop.wait_for(lambda: self.probe.focus("About Tindrel"),
                             lambda f, role=role, name=name: f[0] in role and f[1:] == (
                                 name, "focused,focusable"),
                             TIMEOUT, f"the focus on {name}")

        # Keypad Enter presses Exit; the focus goes back to the clock.
        about.keys("KP_Enter")
        desktop.wait_for(lambda: self.session.windows(pid=self.app.pid, title="About Tindrel"),
                         lambda w: w == [], TIMEOUT, "the About window gone")
        desktop.wait_for(lambda: self.probe.focus("Tindrel"),
                         lambda f: f == ("grouping", "Clock", "focused,focusable"), TIMEOUT,
                         "the focus back on the clock")

        # Read from another process, the program still ends as before.
        self.exit_by_menu(self.main)


class LookUnchanged(unittest.TestCase):
    """Being read by a screen reader, and where the focus is, change nothing on screen.

    The clock is stopped at one second, so that each window can be compared pixel for pixel.
    """

    def setUp(self):
        self.session = desktop.Session()
        self.addCleanup(self.session.close)
        start_wine_session(self.session, START_TIMEOUT)
        self.app = start_program(self.session, env={
            "LD_PRELOAD": desktop.FAKETIME_LIB, "FAKETIME": "1999-12-31 23:59:30",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1", "NO_FAKE_STAT": "1",
            "TZ": "UTC", "LC_ALL": "en_US.UTF-8", "LANG": "en_US.UTF-8"})
        self.probe = Probe(self.session)
        self.main = self.app.wait_window("Tindrel", timeout=START_TIMEOUT)
        self.shots = tempfile.mkdtemp(dir=self.session.dir)

    def shot(self, window, name, without_bottom=0):
        """The window in its frame, as the X server shows it, less that many pixels at the
        bottom."""
        x, y, width, height = window.frame_geometry()
        path = os.path.join(self.shots, name + ".png")
        self.session.screenshot(path)
        self.session.run(["convert", path, "-crop",
                          f"{width}x{height - without_bottom}+{x}+{y}", "+repage", path],
                         timeout=30)
        return path

    def assert_same(self, a, b):
        self.assertEqual(differing_pixels(a, b), 0, f"{a} and {b} differ")

    def test_reading_and_the_focus_leave_both_windows_as_they_were(self):
        desktop.wait_for(lambda: self.probe.focus("Tindrel"),
                         lambda f: f[1] == "Clock", TIMEOUT, "the focus on the clock")
        before = self.shot(self.main, "main")
        self.probe.msaa("Tindrel")
        self.assert_same(before, self.shot(self.main, "main-read"))

        self.main.keys("alt+h", "a")
        about = desktop.wait_for(
            lambda: self.session.windows(pid=self.app.pid, title="About Tindrel"),
            lambda w: len(w) == 1, TIMEOUT, "one About window")[0]
        # Active, as the Tab below leaves it: after Alt+H, A openbox may still draw the main
        # window's frame as the active one.
        about.activate()
        desktop.wait_for(lambda: self.probe.focus("About Tindrel"),
                         lambda f: f[1] == "Product details", TIMEOUT, "the focus on the frame")
        before = self.shot(about, "about")
        self.probe.msaa("About Tindrel")
        self.assert_same(before, self.shot(about, "about-read"))

        # The focus on the frame or on the logo shows nowhere. Below the two boxes Wine's
        # dialog manager takes the default border off Exit as the focus moves from one box
        # to the other (Windows keeps it there), so the comparison stops above that row.
        row = 40  # pixels: Exit and the line beside it, at this prefix's 96 dpi
        boxes = self.shot(about, "about-boxes", without_bottom=row)
        about.keys("Tab")
        desktop.wait_for(lambda: self.probe.focus("About Tindrel"),
                         lambda f: f[1] == "Tindrel", TIMEOUT, "the focus on the logo")
        self.assert_same(boxes, self.shot(about, "about-logo-focused", without_bottom=row))


if __name__ == "__main__":
    unittest.main(verbosity=2)
