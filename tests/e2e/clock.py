"""Tindrel under test: starting it in a desktop session, reading it black-box, and the
texts it should show, worked out here on their own (not from the program's code)."""

import datetime
import glob
import locale
import os
import re
import unittest

import desktop

TINDREL = os.environ.get("TINDREL_EXE", "")
# tools/mapwatch, which follows where a window is from its map on.
MAPWATCH = os.environ.get("TINDREL_MAPWATCH", "")
LOCALE = "en_US.UTF-8"
MAIN_TITLE = "Tindrel"
ABOUT_TITLE = "About Tindrel"
COUNTDOWN_HEADING = "Time left till Year 2000:"
ELAPSED_HEADING = "Time Since Year 2000 Passed:"
TARGET = datetime.datetime(2000, 1, 1)
# Whatever compact count the title holds while the window is minimised.
COMPACT_TITLE = r"D:-?\d+  H:\d+  M:\d+  S:\d+"
# The main window's client area at 96 dpi (4215 x 1890 twips), below its menu bar.
CLIENT_WIDTH, CLIENT_HEIGHT = 281, 126


def qt_version():
    """The installed Qt's version, from its core library's name."""
    for path in glob.glob("/usr/lib/*/libQt6Core.so.6.*.*"):
        match = re.search(r"\.so\.(\d+)\.(\d+)\.(\d+)$", path)
        if match:
            return tuple(int(v) for v in match.groups())
    return None


# The readout, from a reading of the clock.

def count_fields(reading):
    """(days, hours, minutes, seconds, title days) for a naive local datetime."""
    d = (TARGET.date() - reading.date()).days
    h, m, s = reading.hour, reading.minute, reading.second
    if reading.year < 2000:
        return d - 1, 23 - h, 59 - m, 60 - s, d - 1
    return abs(d), h, m, s, d


def heading(reading):
    return COUNTDOWN_HEADING if reading.year < 2000 else ELAPSED_HEADING


def count_line(reading):
    days, h, m, s, _ = count_fields(reading)
    return f"Days: {days}   Hours: {h}   Minutes: {m}   Seconds: {s}"


def compact_title(reading):
    _, h, m, s, title_days = count_fields(reading)
    return f"D:{title_days}  H:{h}  M:{m}  S:{s}"


def _with_time_locale(function, name=LOCALE):
    saved = locale.setlocale(locale.LC_TIME)
    locale.setlocale(locale.LC_TIME, name)
    try:
        return function()
    finally:
        locale.setlocale(locale.LC_TIME, saved)


def date_line(reading, locale_name=LOCALE):
    """The date-and-time line: names and time of day from the C library's locale."""
    return _with_time_locale(lambda: "{}, {} {} {}  -  {}".format(
        reading.strftime("%A"), reading.strftime("%b"), reading.day, reading.year,
        reading.strftime("%X")), locale_name)


def parse_date_line(text):
    """The reading a date-and-time line shows."""
    m = re.fullmatch(r"(\w+), (\w+) (\d+) (\d{4})  -  (.+)", text)
    if not m:
        raise AssertionError(f"not a date-and-time line: {text!r}")
    weekday, month, day, year, clock_time = m.groups()
    reading = _with_time_locale(lambda: datetime.datetime.strptime(
        f"{month} {day} {year} {clock_time}", "%b %d %Y %X"))
    if date_line(reading) != text:
        raise AssertionError(f"{text!r} is not how {reading} is written: {date_line(reading)!r}")
    return reading


# Starting and reading the program.

def clock_env(clock=None, running=True, timestamp_file=None, extra=None):
    """The program's environment: UTC, en_US, and the clock pinned at `clock`.

    With running=False the clock stands still at that second.
    """
    env = {"TZ": "UTC", "LC_ALL": LOCALE, "LANG": LOCALE, "LANGUAGE": None}
    if clock and running:
        env.update(desktop.faketime_env(clock, timestamp_file=timestamp_file))
    elif clock:
        env.update({"LD_PRELOAD": desktop.FAKETIME_LIB, "FAKETIME": clock,
                    "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    env.update(extra or {})
    return env


def clock_lines(session, app, name=None):
    """The four lines of the clock panel, top to bottom, read over AT-SPI: of the program
    `app` started, or, when it starts the program in another process, the application
    called `name`.

    The panel is the container of the fixed heading; a label's accessible name is its text,
    so the lines are told apart by their place in the panel, not by their contents.
    """
    tree = session.accessible_tree(pid=None if name else app.pid, name=name)
    for node in desktop.walk(tree):
        labels = [c for c in node["children"] if c["role"] == "label"]
        if any(c["name"] == "Current Date and Time:" for c in labels):
            labels.sort(key=lambda c: c["extents"][1])
            return [c["name"] for c in labels]
    raise AssertionError("no panel with the heading 'Current Date and Time:' on the "
                         "accessibility bus")


def item_checked(session, app, name):
    """Whether the check box of the menu item `name` is checked, read over AT-SPI."""
    tree = session.accessible_tree(pid=app.pid)
    boxes = [n for n in desktop.walk(tree) if n["role"] == "check box" and n["name"] == name]
    if len(boxes) != 1:
        raise AssertionError(f"expected one check box {name!r}, found {len(boxes)}")
    return "checked" in boxes[0]["states"]


def menu_bar_height(session, app):
    tree = session.accessible_tree(pid=app.pid)
    bars = [n for n in desktop.walk(tree) if n["role"] == "menu bar"]
    if len(bars) != 1:
        raise AssertionError(f"expected one menu bar, found {len(bars)}")
    return bars[0]["extents"][3]


def open_about_apart(session, app, main):
    """Opens the About window from the keyboard and places it and the main window apart,
    so that neither covers the other; returns the About window."""
    main.keys("alt+h", "a")
    about = app.wait_window(ABOUT_TITLE, timeout=20)
    session.run(["xdotool", "windowmove", str(about.id), "20", "40"])
    session.run(["xdotool", "windowmove", str(main.id), "0", "400"])
    desktop.wait_for(main.geometry, lambda g: g[1] >= 400, what="the main window moved")
    desktop.wait_for(about.geometry, lambda g: g[1] < 400, what="the About window moved")
    return about


class TindrelTest(unittest.TestCase):
    """Each test gets a fresh desktop with the accessibility bus, and a way to start the
    program in it. Screenshots of failing tests are kept next to the program's output when
    TINDREL_E2E_KEEP=1. DESK names a whole desktop of desktop.DESKS to run on (by default
    the bare openbox, with Qt's generic theme)."""

    DESK = None

    def setUp(self):
        if not TINDREL:
            self.skipTest("TINDREL_EXE does not name the program")
        self.assertTrue(os.access(TINDREL, os.X_OK), f"{TINDREL} is not built")
        self.session = desktop.Session(accessibility=True, desk=self.DESK)
        self.addCleanup(self._close_session)

    def _close_session(self):
        self.session.close()
        self.assertEqual(self.session.leftovers(), [], "processes left behind")

    def start(self, **env_args):
        app = self.session.launch([TINDREL], env=clock_env(**env_args), accessibility=True)
        self.addCleanup(self._report, app, self.problems_so_far())
        main = app.wait_window(MAIN_TITLE, timeout=20)
        return app, main

    def problems_so_far(self):
        """The failures and errors of the whole run so far. A cleanup cannot ask whether its
        test failed: unittest runs each cleanup with `_outcome.success` set anew."""
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return len(result.failures) + len(result.errors) if result is not None else 0

    def _report(self, app, problems_before):
        # On failure, say what the program printed; the screenshot helps with layout faults.
        if self.problems_so_far() > problems_before:
            print(f"\n--- output of {TINDREL} (pid {app.pid}) ---\n{app.output()}")
            if os.environ.get("TINDREL_E2E_KEEP") == "1":
                try:
                    print("screenshot:", self.session.screenshot(
                        os.path.join(self.session.dir, f"{self.id()}.png")))
                except desktop.CommandFailed as error:
                    print("no screenshot:", error)

    def lines(self, app):
        """The panel's lines from one refresh: the tree is read twice until both reads agree,
        since a tick may fall between the labels of one read."""
        def read():
            first, second = clock_lines(self.session, app), clock_lines(self.session, app)
            return first if first == second else None
        return desktop.wait_for(read, timeout=10, what="the clock lines of one refresh")

    def consistent_sample(self, app, window, timeout=10):
        """(lines, title) read within one tick: the date line is read before and after the
        title, and a sample counts only when it did not change in between."""
        def sample():
            before = clock_lines(self.session, app)
            title = window.title()
            after = clock_lines(self.session, app)
            return (after, title) if before == after else None
        return desktop.wait_for(sample, timeout=timeout, what="a reading within one tick")
