"""What a screen reader finds in the real program: both windows' accessibility trees as
tables (role, name, states, order), and a walk through with Orca itself, its speech read
from its debug log."""

import datetime
import os
import re
import shutil
import time

import clock
import desktop
from clock import TindrelTest

# AT-SPI role numbers: the names differ between at-spi2 versions ("push button" became
# "button"), the numbers do not.
ROLES = {"application": 75, "frame": 23, "dialog": 16, "menu bar": 34, "menu item": 35,
         "popup menu": 41, "check box": 7, "filler": 20, "panel": 39, "label": 29,
         "image": 27, "push button": 43}
STATES = {"focusable", "focused", "checked", "active"}

FROZEN = "1999-12-31 23:59:50"
READING = datetime.datetime(1999, 12, 31, 23, 59, 50)
CREDIT = "Brisvane - www.brisvane.example"
ABOUT_LINES = ["Tindrel", "Copyright (C) 1998 Brisvane", "Email: clock@brisvane.example",
               "Web: www.brisvane.example",
               "The Millennium is almost here...          Are your computers ready?",
               "Freeware: share it freely, but do not sell it."]


def rows(tree, depth=0):
    """The tree as (depth, role name, name, states) rows in document order, roles named
    by their numbers."""
    names = {number: name for name, number in ROLES.items()}
    out = [(depth, names.get(tree["role_id"], tree["role"]), tree["name"],
            frozenset(STATES & set(tree["states"])))]
    for child in tree["children"]:
        out += rows(child, depth + 1)
    return out


def window_node(tree, name):
    found = [c for c in tree["children"] if c["name"] == name]
    if len(found) != 1:
        raise AssertionError(f"expected one window {name!r}, found {len(found)}")
    return found[0]


def node(tree, role, name):
    found = [n for n in desktop.walk(tree) if n["role_id"] == ROLES[role] and n["name"] == name]
    if len(found) != 1:
        raise AssertionError(f"expected one {role} {name!r}, found {len(found)}")
    return found[0]


def main_table(reading, checked):
    F = frozenset
    return [
        (0, "frame", "Tindrel", F({"active"})),
        (1, "menu bar", "", F()),
        (2, "menu item", "Options", F()),
        (3, "popup menu", "", F()),
        (4, "menu item", "Set Date and Time", F({"focusable"})),
        (4, "check box", "Always on top", F({"focusable"} | ({"checked"} if checked else set()))),
        (4, "menu item", "Exit", F({"focusable"})),
        (2, "menu item", "Help", F()),
        (3, "popup menu", "", F()),
        (4, "menu item", "About", F({"focusable"})),
        (1, "filler", "", F()),
        (2, "panel", "Clock", F({"focusable", "focused"})),
        (3, "label", "Current Date and Time:", F()),
        (3, "label", clock.date_line(reading), F()),
        (3, "label", clock.heading(reading), F()),
        (3, "label", clock.count_line(reading), F()),
        (2, "label", CREDIT, F()),
    ]


ABOUT_TABLE = [
    (0, "dialog", "About Tindrel", frozenset({"active"})),
    (1, "filler", "", frozenset()),
    (2, "panel", "Product details", frozenset({"focusable", "focused"})),
    *[(3, "label", line, frozenset()) for line in ABOUT_LINES[:5]],
    (2, "image", "Tindrel", frozenset({"focusable"})),
    (2, "label", ABOUT_LINES[5], frozenset()),
    (2, "push button", "Exit", frozenset({"focusable"})),
]


class AccessibleTree(TindrelTest):

    def tree(self, app):
        return self.session.accessible_tree(pid=app.pid)

    def test_both_windows_as_tables_of_roles_names_states_in_reading_order(self):
        app, main = self.start(clock=FROZEN, running=False)
        expected = main_table(READING, checked=False)
        desktop.wait_for(lambda: rows(window_node(self.tree(app), "Tindrel")),
                         lambda r: r == expected, timeout=10, what="the main window's table")
        tree = self.tree(app)
        # Every label's text is readable as text, not only as its name.
        for n in desktop.walk(tree):
            if n["role_id"] == ROLES["label"]:
                self.assertEqual(n["text"], n["name"])
        # The panel's text is its four lines, read when asked; nothing labels it, since
        # readers keep a label's text for a while, and the lines change every second.
        panel = node(tree, "panel", "Clock")
        self.assertEqual(panel["text"], "\n".join(r[2] for r in expected[12:16]))
        self.assertEqual(panel["labelled_by"], [])

        # The check mark, once set.
        main.keys("ctrl+a")
        desktop.wait_for(main.states, lambda s: "_NET_WM_STATE_ABOVE" in s, timeout=5,
                         what="on top")
        desktop.wait_for(lambda: rows(window_node(self.tree(app), "Tindrel"))[5],
                         lambda r: r == main_table(READING, checked=True)[5], timeout=5,
                         what="Always on top checked")

        main.keys("alt+h", "a")
        app.wait_window(clock.ABOUT_TITLE)
        about = desktop.wait_for(lambda: window_node(self.tree(app), "About Tindrel"),
                                 lambda w: "active" in w["states"], timeout=10,
                                 what="the About window active")
        self.assertEqual(rows(about), ABOUT_TABLE)
        # A dialog's description is its text, read when it opens.
        self.assertEqual(about["description"], "\n".join(ABOUT_LINES))
        # The About panel's lines never change: it is labelled by them, and has no text.
        details = node(about, "panel", "Product details")
        self.assertEqual(details["labelled_by"], ["\n".join(ABOUT_LINES[:5])])
        self.assertIsNone(details["text"])
        # The main window behind it is a frame still, no longer active.
        self.assertEqual(rows(window_node(self.tree(app), "Tindrel"))[0],
                         (0, "frame", "Tindrel", frozenset()))


class OnceOnEachDesk(TindrelTest):
    """On every desk the clock is one application on the accessibility desktop, whatever the
    desk's Qt theme loads (GTK brings a bridge of its own, which would add a second, empty
    one)."""

    def setUp(self):
        if not clock.TINDREL:
            self.skipTest("TINDREL_EXE does not name the program")

    def test_one_application_of_the_clock_on_each_desk(self):
        for name in [None, *desktop.DESKS]:
            with self.subTest(desk=name or "bare"), \
                    desktop.Session(accessibility=True, desk=name) as session:
                app = session.launch([clock.TINDREL], env=clock.clock_env(clock=FROZEN),
                                     accessibility=True)
                main = app.wait_window(clock.MAIN_TITLE, timeout=20)
                desktop.wait_for(lambda: clock.clock_lines(session, app),
                                 lambda lines: len(lines) == 4, timeout=20,
                                 what="the clock's lines over the accessibility bus")
                self.assertEqual(session.accessible_applications(app.pid), ["tindrel"])
                main.close()
                self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(session.leftovers(), [], "processes left behind")


class EventsEachSecond(TindrelTest):
    """What the program tells readers by itself: the lines each second, and a new mark."""

    def test_only_the_labels_tell_of_their_new_text(self):
        app, main = self.start(clock="1999-12-31 23:59:30")
        desktop.wait_for(lambda: self.session.accessible_tree(pid=app.pid),
                         lambda t: "focused" in node(t, "panel", "Clock")["states"], timeout=10,
                         what="the focus on the clock panel")
        events = self.session.accessible_events(app.pid, seconds=3.5)
        print("events:", sorted({(e["type"], e["role"]) for e in events}))
        # Three lines change each second, and each tells of it.
        names = [e for e in events if e["type"] == "object:property-change:accessible-name"]
        self.assertGreaterEqual(len(names), 6, events)
        # None of them is about the focused panel, whose new name or state a reader would
        # speak at once, and nothing pretends that something else happened.
        for event in events:
            self.assertEqual(event["role"], "label", event)
            self.assertFalse(event["focused"], event)
            self.assertRegex(event["type"], r"^object:(property-change:accessible-name|"
                                            r"text-changed:(insert|delete))", event)

    def test_the_check_box_tells_of_its_new_mark_whoever_changed_it(self):
        app, main = self.start(clock="1999-12-31 23:59:30")
        checked = "object:state-changed:checked"
        for act, on, change in (
                ("wmctrl -b add,above", True, lambda: self.session.run(
                    ["wmctrl", "-i", "-r", hex(main.id), "-b", "add,above"])),
                ("Ctrl+A", False, lambda: main.keys("ctrl+a"))):
            with self.subTest(act):
                events = self.session.accessible_events(app.pid, seconds=10, during=change,
                                                        until=checked)
                told = [(e["role"], e["name"], e["detail1"]) for e in events
                        if e["type"] == checked]
                self.assertEqual(told, [("check box", "Always on top", int(on))], events)


# Orca, in the session, with its speech read from its debug log.

# Orca 43 logs an utterance's voice after it, Orca 48 also "None" where it has none.
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: ?\{| None\s*$|\s*$)", re.S | re.M)
# Key echo: Orca names each key it hears. The names of the keys this walk types; how an
# echo is punctuated differs between Orca versions ("tab " in 43, "tab" in 48).
KEY_ECHO = {"left alt", "left control", "o", "h", "a", "down", "escape", "tab", "return"}
# The clock panel's lines as spoken, in one utterance or several.
LINES = re.compile(r"Current Date and Time:\s+(?P<date>\S.*?)\s+(?P<heading>Time left till Year "
                   r"2000:|Time Since Year 2000 Passed:)\s+(?P<count>Days: \d+   Hours: \d+   "
                   r"Minutes: \d+   Seconds: \d+)")
# How far a spoken time may lie from the second it was asked for: Orca 48 keeps what it
# generated for an object for up to two seconds.
FRESH = datetime.timedelta(seconds=2)


class Orca:
    """Orca in the session. Utterances are read from its debug log; key echo is left out.

    Orca refuses to start while another Orca of the same user runs anywhere on the machine
    (it looks with pgrep): the user's own screen reader, say. This one runs in a PID
    namespace of its own, where it sees no other and leaves nothing behind."""

    def __init__(self, session):
        if not shutil.which("orca"):
            raise AssertionError("orca is not installed (scripts/deps/linux.txt)")
        self.log = os.path.join(session.dir, "orca-debug.out")
        prefs = os.path.join(session.dir, "orca-prefs")
        os.makedirs(prefs)
        version = session.run(["orca", "--version"])
        self.version = int(re.search(r"(\d+)\.\d+", version).group(1))
        alone = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]
        if os.geteuid() != 0:
            alone[1:1] = ["--user", "--map-current-user"]
        # A session in a root of its own already is (where a new /proc cannot be mounted).
        if getattr(session, "own_pid_namespace", False):
            alone = []
        session.start_speech()
        by_lines = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_by_lines.py")
        self.app = session.launch(alone + [desktop.SYSTEM_PYTHON, by_lines, "--debug-file", self.log,
                                           "--user-prefs", prefs])
        desktop.wait_for(self.utterances, lambda u: "Screen reader on" in u, timeout=60,
                         what="Orca to start")

    def utterances(self):
        try:
            with open(self.log, errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        # The log indents an utterance's further lines. Orca 43 ends most utterances with a
        # full stop, Orca 48 only some: it is left out, so that one phrase fits both.
        said = [re.sub(r"\.?\s*$", "", u.replace("\n" + " " * 18, "\n"))
                for u in SPEECH.findall(text)]
        return [u for u in said if u.lower() not in KEY_ECHO]

    def keys_handled(self, keysym):
        """How many presses of a key Orca has finished with (and answered the program)."""
        try:
            with open(self.log, errors="replace") as f:
                return f.read().count(f"^^^^^ PROCESS ATSPI_KEY_PRESSED_EVENT: '{keysym}'")
        except FileNotFoundError:
            return 0

    def mark(self):
        return len(self.utterances())

    def since(self, mark):
        return self.utterances()[mark:]

    def wait_quiet(self, quiet=2.0, timeout=20):
        """Until Orca has said nothing new for `quiet` seconds: what one step makes it say
        can come in more than one burst."""
        said = [len(self.utterances()), time.monotonic()]

        def settled():
            now = len(self.utterances())
            if now != said[0]:
                said[:] = [now, time.monotonic()]
            return time.monotonic() - said[1] >= quiet
        desktop.wait_for(settled, timeout=timeout, what=f"Orca to be quiet for {quiet} s")

    def wait_said(self, mark, check, what, timeout=20):
        """The utterances since mark, once one of them passes check."""
        return desktop.wait_for(lambda: self.since(mark), lambda u: any(check(x) for x in u),
                                timeout=timeout, what=f"Orca to say {what}")

    def wait_reading(self, mark, what, timeout=20):
        """The reading whose lines Orca speaks after mark, once all of them are said."""
        said = desktop.wait_for(lambda: spoken_readings(self.since(mark)), timeout=timeout,
                                what=f"Orca to say the clock's lines {what}")
        return said[-1]


def spoken_readings(utterances):
    """The readings whose lines the utterances speak, each checked line by line."""
    readings = []
    for m in LINES.finditer("\n".join(utterances)):
        reading = clock.parse_date_line(m["date"])
        if m["heading"] != clock.heading(reading) or m["count"] != clock.count_line(reading):
            raise AssertionError(f"lines of different readings: {m[0]!r}")
        readings.append(reading)
    return readings


def names(utterance, name):
    """Whether an utterance names the panel: Orca 43 adds the role ("Clock panel"), Orca 48
    does not speak it for panels."""
    return re.search(rf"(^|\s){name}( panel)?($|\s)", utterance) is not None


class OrcaWalkThrough(TindrelTest):

    def key(self, key):
        # To whichever window has the focus, through the X keyboard, as a user types.
        self.session.run(["xdotool", "key", key])

    def alt(self, orca, key):
        """Alt+key, as a person types it: the key once Orca has heard Alt. The program
        passes Alt to Orca and waits for its answer, while the menu's access key acts at
        once; typed faster, the late Alt closes the menu that the key has just opened."""
        handled = orca.keys_handled("Alt_L")
        self.session.run(["xdotool", "keydown", "Alt_L"])
        try:
            desktop.wait_for(lambda: orca.keys_handled("Alt_L"), lambda n: n > handled,
                             timeout=10, what="Orca to hear Alt")
            self.key(key)
        finally:
            self.session.run(["xdotool", "keyup", "Alt_L"])

    def reading(self, app):
        """The clock's own reading now, from its date line."""
        return clock.parse_date_line(self.lines(app)[1])

    def assertFresh(self, spoken, asked, answered, step):
        """The spoken reading is that of the second it was asked for."""
        self.assertGreaterEqual(spoken, asked - FRESH,
                                f"{step}: Orca spoke {spoken:%X} when asked at {asked:%X}")
        self.assertLessEqual(spoken, answered, step)

    def test_walk_through_with_orca(self):
        app, main = self.start(clock="1999-12-31 23:59:30")
        orca = Orca(self.session)
        transcript = []
        self.addCleanup(lambda: print("\n--- Orca ---\n" + "\n".join(transcript)))

        def step(name, mark, times=""):
            transcript.append(f"{name}{times}: " + " | ".join(orca.since(mark)))

        def fresh(name, mark, asked):
            """What Orca says after mark holds the clock's lines of the second `asked`."""
            spoken = orca.wait_reading(mark, name)
            self.assertFresh(spoken, asked, self.reading(app), name)
            step(name, mark, f" [asked at {asked:%X} by the clock, spoken {spoken:%X}]")
            return spoken

        # Start: the window's name, then the panel with its name and its lines.
        started = self.reading(app)
        fresh("at start", 0, started)
        said = orca.since(0)
        frame = said.index("Tindrel frame")
        panel = next(i for i, u in enumerate(said) if "Current Date and Time:" in u)
        self.assertLess(frame, panel)
        self.assertTrue(any(names(u, "Clock") for u in said[frame:]), said)

        # Where Am I (keypad Enter), again and again: the lines of that second each time.
        answers = []
        for ask in range(3):
            if answers:
                # Four seconds or more after the last question.
                desktop.wait_for(lambda: self.reading(app),
                                 lambda r: r >= answers[-1][0] + datetime.timedelta(seconds=4),
                                 timeout=20, what="four seconds more on the clock")
            mark = orca.mark()
            asked = self.reading(app)
            self.key("KP_Enter")
            answers.append((asked, fresh(f"Where Am I ({ask + 1})", mark, asked)))
            orca.wait_quiet(quiet=1.0)

        # The check mark, not set, then set; back on the clock, its lines of that second.
        for state in ("not checked", "checked"):
            mark = orca.mark()
            self.alt(orca, "o")
            orca.wait_said(mark, lambda u: u.startswith("Set Date and Time"), "the first item")
            self.key("Down")
            said = orca.wait_said(mark, lambda u: u.startswith("Always on top"), "Always on top")
            self.assertIn(f"Always on top check box {state}", said)
            back = orca.mark()
            asked = self.reading(app)
            self.key("Escape")
            self.key("Escape")
            fresh(f"Alt+O, Down ({state}), Escape, Escape", back, asked)
            if state == "not checked":
                mark = orca.mark()
                self.key("ctrl+a")
                desktop.wait_for(main.states, lambda s: "_NET_WM_STATE_ABOVE" in s, timeout=5,
                                 what="on top")
                step("Ctrl+A", mark)

        # About: its title, "dialog", and its text.
        mark = orca.mark()
        self.alt(orca, "h")
        orca.wait_said(mark, lambda u: u == "About", "the About item")
        self.key("a")
        about = app.wait_window(clock.ABOUT_TITLE)
        # Orca 43 goes on to the text box that has the focus; Orca 48 may leave it at the
        # dialog, whose description holds the same text.
        def about_said(said):
            spoken = "\n".join(said)
            return (any(u.startswith("About Tindrel dialog") for u in said)
                    and all(line.rstrip(".") in spoken for line in ABOUT_LINES))
        desktop.wait_for(lambda: orca.since(mark), about_said, timeout=20,
                         what="Orca to say the dialog and its text")
        step("Alt+H, A", mark)

        # Tab: every stop has a name and a role, and the focus comes round again.
        for name in (r"Tindrel image", r"Exit (push )?button", r"Product details"):
            mark = orca.mark()
            self.key("Tab")
            orca.wait_said(mark, lambda u, name=name: re.search(name, u), name)
            step(f"Tab ({name})", mark)

        # Keypad Enter is Orca's: Where Am I, and the window stays open.
        mark = orca.mark()
        self.key("KP_Enter")
        orca.wait_said(mark, lambda u: names(u, "Product details"), "Where Am I in About")
        orca.wait_said(mark, lambda u: ABOUT_LINES[1] in u, "the About text")
        step("Where Am I in About", mark)
        self.assertTrue(about.exists())

        # Return is the Exit button's: the window closes, and the clock's lines of that
        # second are spoken.
        mark = orca.mark()
        asked = self.reading(app)
        self.key("Return")
        desktop.wait_for(lambda: app.windows(clock.ABOUT_TITLE), lambda w: not w, timeout=10,
                         what="Return to close the About window")
        desktop.wait_for(lambda: self.session.accessible_tree(pid=app.pid),
                         lambda t: "focused" in node(t, "panel", "Clock")["states"], timeout=10,
                         what="the focus back on the clock panel")
        fresh("Return", mark, asked)
        orca.wait_quiet()

        # Ten seconds of the clock ticking: not a word.
        mark = orca.mark()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            self.assertEqual(orca.since(mark), [], "Orca spoke by itself")
            time.sleep(0.5)
        step("ten seconds", mark)


if __name__ == "__main__":
    import unittest
    unittest.main()


class OrcaWalkThrough_gnome(OrcaWalkThrough):
    """The same walk through on GNOME, with Qt's GTK3 theme in the clock."""
    DESK = "gnome"
