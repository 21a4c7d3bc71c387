"""A private X11 desktop for end-to-end tests.

One Session is one Xvfb on a free display, a window manager (openbox unless told otherwise;
a Wayland compositor brings its own Xwayland instead of Xvfb) and a private D-Bus session
bus (with the accessibility bus behind it when asked for), plus the programs a test starts
in it. Everything it starts is stopped again on every way out: close(), a `with`
block, interpreter exit, SIGTERM/SIGINT/SIGHUP, and, through the parent-death signal, even
when the test process itself is killed.

Standard library only, except the accessibility reader, which runs in a child
/usr/bin/python3 with Debian's pyatspi (see `accessible_tree`).

Every wait polls a condition until a deadline: nothing here sleeps a fixed time and then
assumes that something has happened.

    with Session(accessibility=True) as desktop:          # or Session() without AT-SPI
        app = desktop.launch([program], env={"TZ": "UTC", **faketime_env("1999-12-31 23:59:50")},
                             accessibility=True)
        main = app.wait_window("Tindrel")
        main.keys("ctrl+a")                                # activates, then types
        wait_for(main.states, lambda s: "_NET_WM_STATE_ABOVE" in s, what="on top")
        main.close()
        assert app.wait_exit() == 0

Wine: launch(["wine", exe], env={"WINEPREFIX": ...}), find windows with
app.wait_window(title, any_pid=True), and session.add_cleanup(lambda: session.run(
["wineserver", "-k"], check=False)). Whatever wineserver leaves is stopped by the final
sweep, since it too carries the session's marker. Programs that take no focus (xclock)
can be restored but not activated.
"""

from __future__ import annotations

import atexit
import ctypes
import dataclasses
import datetime
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

SYSTEM_PYTHON = "/usr/bin/python3"
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"

# Every process a session starts carries this variable in its environment, and so do their
# children (D-Bus activation and the accessibility bus launcher pass the environment on).
# It is how a session finds what it has to stop, also processes that were re-parented.
SESSION_MARKER = "TINDREL_E2E_SESSION"

DEFAULT_TIMEOUT = 10.0
X11_SOCKETS = "/tmp/.X11-unix"
POLL_INTERVAL = 0.05

_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36
_libc = ctypes.CDLL(None, use_errno=True)


class WaitTimeout(AssertionError):
    """A polled condition did not come true before its deadline."""


class CommandFailed(RuntimeError):
    pass


def wait_for(getter, check=bool, timeout=DEFAULT_TIMEOUT, what=None, interval=POLL_INTERVAL):
    """Polls getter() until check(value) holds and returns that value.

    CommandFailed from the getter counts as "not yet" (a window may be appearing or going).
    On timeout the message names what was awaited and the last value seen.
    """
    deadline = time.monotonic() + timeout
    last = "<never read>"
    while True:
        try:
            value = getter()
            if check(value):
                return value
            last = repr(value)
        except CommandFailed as error:
            last = f"<{error}>"
        if time.monotonic() >= deadline:
            raise WaitTimeout(
                f"after {timeout:.1f}s still waiting for {what or getattr(getter, '__name__', 'condition')};"
                f" last seen: {last}")
        time.sleep(interval)


def faketime_env(start, speed=None, timestamp_file=None):
    """Environment that makes a program's clock start at `start` ("YYYY-MM-DD hh:mm:ss").

    The clock runs on from there in real time, or `speed` times as fast. With
    `timestamp_file`, libfaketime rereads that file on every call, so a test can move the
    clock of a running program by writing a new "@YYYY-MM-DD hh:mm:ss" line into it.
    The monotonic clock stays real unless the clock is sped up, so that timers keep their
    real length when only the date is faked.
    """
    faked = f"@{start}" + (f" x{speed}" if speed else "")
    env = {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME_DONT_RESET": "1"}
    if timestamp_file:
        with open(timestamp_file, "w") as f:
            f.write(faked + "\n")
        env["FAKETIME_TIMESTAMP_FILE"] = str(timestamp_file)
        env["FAKETIME_NO_CACHE"] = "1"
    else:
        env["FAKETIME"] = faked
    if not speed:
        env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
    return env


def set_faketime(app, timestamp_file, reading):
    """Sets the clock of a running program started with faketime_env(timestamp_file=...).

    libfaketime adds the time since the program started to a "@" time read from the file,
    so the time written is `reading` less that. Written by rename, so that the program
    never reads a half-written file.
    """
    since_start = datetime.timedelta(seconds=time.time() - app.started)
    faked = (reading - since_start).strftime("@%Y-%m-%d %H:%M:%S")
    temporary = f"{timestamp_file}.new"
    with open(temporary, "w") as f:
        f.write(faked + "\n")
    os.replace(temporary, timestamp_file)


def _child_setup():
    # Runs in the child between fork and exec: die with the test process, whatever kills it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _proc_environ(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return []


def _proc_cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


def _is_zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def processes_with_marker(marker_value):
    """Live (non-zombie) processes whose environment carries this session's marker."""
    needle = f"{SESSION_MARKER}={marker_value}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != os.getpid():
            pid = int(entry)
            if needle in _proc_environ(pid) and not _is_zombie(pid):
                found.append((pid, _proc_cmdline(pid)))
    return found


def _readable(stream, timeout):
    return bool(select.select([stream], [], [], timeout)[0])


def _reap_orphans():
    # As child subreaper we inherit the orphans of our sessions' processes; collect their
    # exit status. Children that a Popen object owns are left to it, so that it still
    # learns their real exit status.
    owned = {process.pid for session in _live_sessions
             for process in [a.process for a in session.apps] + [p for _, p in session._infra]}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in owned:
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] == "Z" and int(fields[1]) == os.getpid():
            try:
                os.waitpid(int(entry), os.WNOHANG)
            except ChildProcessError:
                pass


_live_sessions = []


def _close_all_sessions():
    for session in list(_live_sessions):
        session.close()


def _on_signal(signum, _frame):
    _close_all_sessions()
    # Leave with the conventional status of a death by this signal.
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)


_handlers_installed = False


def _install_exit_handlers():
    global _handlers_installed
    if _handlers_installed:
        return
    _handlers_installed = True
    atexit.register(_close_all_sessions)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, _on_signal)
    # Orphans of our children come to us rather than to init, so we can reap and count them.
    _libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


class Window:
    """A top-level client window, read through its X properties."""

    def __init__(self, session, wid):
        self.session = session
        self.id = int(wid)

    def __repr__(self):
        return f"Window(0x{self.id:x})"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def _xprop(self, *args):
        return self.session.run(["xprop", "-id", str(self.id), *args])

    def property_text(self, name):
        """The raw xprop text of one property, or None when the window has no such property."""
        out = self._xprop(name)
        if "not found" in out or "no such atom" in out:
            return None
        return out

    def title(self):
        out = self._xprop("-notype", "-f", "_NET_WM_NAME", "8u", "_NET_WM_NAME")
        m = re.match(r'_NET_WM_NAME = "(.*)"\s*$', out, re.S)
        if not m:
            # Some programs set only the ICCCM name.
            out = self._xprop("-notype", "WM_NAME")
            m = re.match(r'WM_NAME = "(.*)"\s*$', out, re.S)
        if not m:
            return None
        return re.sub(r"\\(.)", r"\1", m.group(1))

    def atoms(self, name):
        out = self._xprop("-notype", name)
        if "=" not in out:
            return []
        return [a.strip() for a in out.split("=", 1)[1].split(",") if a.strip()]

    def states(self):
        """The set of _NET_WM_STATE atoms, e.g. {"_NET_WM_STATE_ABOVE"}."""
        return set(self.atoms("_NET_WM_STATE"))

    def window_types(self):
        return self.atoms("_NET_WM_WINDOW_TYPE")

    def _cardinals(self, name, fmt="32c"):
        out = self._xprop("-notype", "-f", name, fmt, name)
        if "=" not in out:
            return None
        return [int(v, 0) for v in out.split("=", 1)[1].replace("\n", " ").split(",") if v.strip()]

    def wm_pid(self):
        values = self._cardinals("_NET_WM_PID")
        return values[0] if values else None

    def icon_sizes(self):
        """(width, height) of each image in _NET_WM_ICON, in their order."""
        data = self._cardinals("_NET_WM_ICON") or []
        sizes, i = [], 0
        while i + 2 <= len(data):
            w, h = data[i], data[i + 1]
            sizes.append((w, h))
            i += 2 + w * h
        return sizes

    def motif_functions(self):
        """The window functions the program asks for in _MOTIF_WM_HINTS, as names
        ("resize", "move", "minimize", "maximize", "close"); None when it asks for none."""
        values = self._cardinals("_MOTIF_WM_HINTS")
        if not values or not values[0] & 1:
            return None
        names = {2: "resize", 4: "move", 8: "minimize", 16: "maximize", 32: "close"}
        functions = values[1]
        if functions & 1:       # "all but the listed ones"
            return {n for bit, n in names.items() if not functions & bit}
        return {n for bit, n in names.items() if functions & bit}

    def transient_for(self):
        out = self._xprop("-notype", "WM_TRANSIENT_FOR")
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def frame_extents(self):
        """(left, right, top, bottom) of the window manager's frame."""
        values = self._cardinals("_NET_FRAME_EXTENTS")
        return tuple(values) if values else (0, 0, 0, 0)

    def normal_hints(self):
        """WM_NORMAL_HINTS as a dict: "min size", "max size", "base size", ... -> (w, h)."""
        out = self._xprop("WM_NORMAL_HINTS")
        hints = {}
        for key, w, h in re.findall(r"specified (.+?): (-?\d+)(?: by |, )(-?\d+)", out):
            hints[key] = (int(w), int(h))
        return hints

    def wm_state(self):
        """ICCCM WM_STATE: "Normal", "Iconic", "Withdrawn", or None when unmanaged."""
        out = self._xprop("WM_STATE")
        m = re.search(r"window state: (\w+)", out)
        return m.group(1) if m else None

    def geometry(self):
        """(x, y, width, height) of the client area, x and y on the root window."""
        out = self.session.run(["xwininfo", "-id", str(self.id)])

        def field(label):
            return int(re.search(label + r":\s+(-?\d+)", out).group(1))

        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def frame_geometry(self):
        x, y, w, h = self.geometry()
        left, right, top, bottom = self.frame_extents()
        return (x - left, y - top, w + left + right, h + top + bottom)

    def exists(self):
        try:
            self.session.run(["xwininfo", "-id", str(self.id)])
            return True
        except CommandFailed:
            return False

    def is_managed(self):
        return self.id in self.session.client_list()

    # Actions, through the window manager as a user's would go.

    def activate(self, timeout=DEFAULT_TIMEOUT):
        """Raises, restores if need be, and focuses the window; waits until it is active."""
        self.session.run(["xdotool", "windowactivate", str(self.id)])
        wait_for(self.session.active_window, lambda w: w == self.id, timeout,
                 f"{self} to become the active window")

    def minimise(self, timeout=DEFAULT_TIMEOUT):
        self.session.run(["xdotool", "windowminimize", str(self.id)])
        wait_for(self.states, lambda s: "_NET_WM_STATE_HIDDEN" in s, timeout,
                 f"{self} to be minimised")

    def restore(self, timeout=DEFAULT_TIMEOUT):
        # An activation request de-iconifies; a window that takes no focus is not made active.
        self.session.run(["xdotool", "windowactivate", str(self.id)])
        wait_for(self.states, lambda s: "_NET_WM_STATE_HIDDEN" not in s, timeout,
                 f"{self} to be restored")

    def close(self):
        """Asks the window manager to close the window, as its close box does."""
        self.session.run(["wmctrl", "-i", "-c", hex(self.id)])

    def keys(self, *keys, timeout=DEFAULT_TIMEOUT):
        """Types keys (xdotool key names, e.g. "ctrl+a", "Return") into this window.

        The window is activated first and the keys go through the X server's keyboard
        (XTEST), to whichever window holds the focus, as a user's key presses would.
        """
        self.activate(timeout)
        if not self.session.compositor_keyboard():
            for key in keys:
                self.session.type_key(key)
            return
        # Under a compositor the window is active on the X side before the compositor has
        # given the keyboard to its surface; when it does, Xwayland takes the compositor's
        # modifier state (none) over the one XTEST holds, and a chord typed in that moment
        # arrives without its modifiers. So a chord is typed until it arrives whole.
        with _KeyWatch(self, timeout) as watch:
            for key in keys:
                watch.type(key)

    def __str__(self):
        return f"0x{self.id:x}"


# The bits of a key event's state for xdotool's modifier names.
_MODIFIER_BITS = {"shift": 0x1, "ctrl": 0x4, "control": 0x4, "alt": 0x8, "super": 0x40}
_KEY_PRESS = re.compile(r"^KeyPress event,.*\n.*\n\s*state (0x[0-9a-f]+), keycode \d+ "
                        r"\(keysym 0x[0-9a-f]+, (\w+)\)", re.M)


class _KeyWatch:
    """Types keys into a window and reads, with xev on the window, what the X server
    delivered to it."""

    def __init__(self, window, timeout):
        self.window = window
        self.session = window.session
        self.deadline = time.monotonic() + timeout
        # A log of its own: the Shift that shows when xev hears must be this watch's.
        self.session._key_watches = getattr(self.session, "_key_watches", 0) + 1
        self.name = f"keys-{window}-{self.session._key_watches}"
        self.path = os.path.join(self.session.dir, f"{self.name}.log")
        self.process = None

    def __enter__(self):
        self.process = self.session._spawn(self.name, ["xev", "-id", str(self.window.id),
                                           "-event", "keyboard"], self.session.env)
        # xev hears the window once it has selected its events: a lone Shift shows when.
        def heard():
            self._xdotool("Shift_L")
            return self._presses()
        wait_for(heard, lambda p: any(name == "Shift_L" for _, name in p),
                 timeout=self._left(), what=f"xev to hear the keys of {self.window}")
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()
        return False

    def _left(self):
        return max(0.0, self.deadline - time.monotonic())

    def _xdotool(self, key):
        self.session.type_key(key)

    def _presses(self):
        with open(self.path, errors="replace") as f:
            return [(int(state, 16), name) for state, name in _KEY_PRESS.findall(f.read())]

    def type(self, key):
        *modifiers, name = key.split("+")
        if not modifiers:
            self._xdotool(key)
            return
        wanted = 0
        for modifier in modifiers:
            wanted |= _MODIFIER_BITS[modifier.lower()]
        while True:
            seen = len(self._presses())
            self._xdotool(key)
            press = wait_for(lambda: [p for p in self._presses()[seen:] if p[1] == name],
                             timeout=self._left(), what=f"{key} to reach {self.window}")[0]
            if press[0] & wanted == wanted:
                return
            print(f"desktop: {key} reached {self.window} without its modifiers"
                  f" (state 0x{press[0]:x}); typed again", file=sys.stderr)


class PlaceWatch:
    """Where a program's first window is on the screen from the moment it is mapped, through
    the window manager's reparenting and moves (tools/mapwatch --follow 0):

        watch = PlaceWatch(session, mapwatch)     # before the program starts
        app = session.launch(...)
        watch.follow(app.pid)
        ...                                       # until the window has settled
        places = watch.places()

    Each place is (client x, y, frame x, y) on the root window, counted only while the window
    is on the screen inside its frame (a window manager may first map a window in a frame it
    has not yet placed or sized)."""

    def __init__(self, session, program, timeout=DEFAULT_TIMEOUT):
        self.process = subprocess.Popen(
            [program, "--follow", "0"], env=session.env, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=_child_setup, start_new_session=True)
        session.add_cleanup(self.stop)
        if not _readable(self.process.stdout, timeout) or self.process.stdout.readline() != "ready\n":
            raise CommandFailed(f"{program} did not start watching")

    def follow(self, pid):
        self.process.stdin.write(f"pid {pid}\n")
        self.process.stdin.flush()

    def places(self, timeout=DEFAULT_TIMEOUT):
        """Ends the watch; every place the window was seen in, in order."""
        try:
            out, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise CommandFailed("the place watch did not end")
        found = []
        for line in out.splitlines():
            fields = line.split()
            if fields[:1] != ["at"]:
                continue
            x, y, w, h, fx, fy, fw, fh, viewable = map(int, fields[2:])
            inside = fx <= x and fy <= y and x + w <= fx + fw and y + h <= fy + fh
            if viewable and inside and (not found or found[-1] != (x, y, fx, fy)):
                found.append((x, y, fx, fy))
        return found

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def _stacks(session, pid):
    if not shutil.which("gdb"):
        return ""
    try:
        return f"threads of {_proc_cmdline(pid)}:\n" + session.run(
            ["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 15"],
            timeout=30, check=False)
    except CommandFailed as error:
        return f"no stack trace: {error}"


class App:
    """A program started in a session."""

    def __init__(self, session, process, log_path, argv):
        self.started = time.time()     # wall-clock time of the start, for set_faketime
        self.session = session
        self.process = process
        self.log_path = log_path
        self.argv = argv

    @property
    def pid(self):
        return self.process.pid

    def output(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has ended and returns its exit status."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{self.argv[0]} (pid {self.pid}) still running after {timeout}s")

    def windows(self, title=None):
        return self.session.windows(pid=self.pid, title=title)

    def wait_window(self, title, timeout=DEFAULT_TIMEOUT, visible=True, any_pid=False):
        """The one managed window of this program whose title matches (regex, full match).

        With any_pid, the window's _NET_WM_PID is not checked: for launchers whose window
        belongs to another process (wine starts the program in a process of its own).
        """
        def find():
            if not any_pid and not self.running():
                raise WaitTimeout(
                    f"{self.argv[0]} ended with status {self.process.returncode} before a "
                    f"window {title!r} appeared; its output:\n{self.output()}")
            found = self.session.windows(title=title) if any_pid else self.windows(title)
            return [w for w in found if not visible or w.wm_state() == "Normal"]
        try:
            found = wait_for(find, lambda f: len(f) == 1, timeout=timeout,
                             what=f"one window titled {title!r} of pid {self.pid}")
        except WaitTimeout as error:
            raise WaitTimeout(f"{error}\nwindows on the screen: {self.session.describe()}\n"
                              f"output of {self.argv[0]}:\n{self.output()}\n"
                              f"{self.stacks()}") from None
        return found[0]

    def stacks(self):
        """Where the program's threads are, for the message of a failed wait (needs gdb)."""
        return _stacks(self.session, self.pid) if self.running() else ""

    def stop(self, timeout=3.0):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@dataclasses.dataclass
class WindowManager:
    """A window manager as a Session runs it: one row of WINDOW_MANAGERS.

    name: its name in tests; calls_itself: what it calls itself on the root window's
    _NET_SUPPORTING_WM_CHECK window, which the session waits for; argv: its command line;
    helpers: what it has D-Bus start that stays on the bus when it has gone (process names),
    ended by stop().

    Placeholders in argv, filled in for each session:
      {ready}    a file it makes once it manages windows, which the session waits for:
                 openbox claims the screen early in its start-up but drops map requests
                 that come before the start-up has ended, leaving a window unmapped for good;
      {config}   the file config(session, rules) writes; rules: openbox's per-application
                 rules (<application ...> elements of rc.xml), as a user sets them;
      {session}  for a compositor, a shell line it runs once Xwayland is up: it writes down
                 the display (and authority) it was given and then waits, its pid with them,
                 so that stop() can end it (it would outlive the compositor);
      {width}, {height}  a compositor's screen.

    screen: a Wayland compositor's (width, height): it runs headless and brings Xwayland
    instead of Xvfb. from_copy: the installed program carries a file capability, which a
    sandbox refuses to run; a plain copy that keeps its name runs.

    A session runs a copy of its own (session_copy), which keeps what it started.
    """

    name: str
    calls_itself: str
    argv: tuple
    helpers: tuple = ()
    screen: tuple = None
    from_copy: bool = False
    config: object = None
    rules: str = ""

    @property
    def provides_display(self):
        return self.screen is not None

    def session_copy(self):
        return dataclasses.replace(self)

    def _ready_file(self, session):
        return os.path.join(session.dir, f"{self.name}-ready")

    def command(self, session, session_command=""):
        program = self.argv[0]
        if self.from_copy:
            folder = os.path.join(session.dir, f"{self.name}-bin")
            os.makedirs(folder, exist_ok=True)
            program = os.path.join(folder, os.path.basename(self.argv[0]))
            shutil.copy(shutil.which(self.argv[0]), program)
        width, height = self.screen or (session.width, session.height)
        values = {"ready": self._ready_file(session), "session": session_command,
                  "width": width, "height": height}
        if self.config:
            values["config"] = self.config(session, self.rules)
        return [program] + [arg.format(**values) for arg in self.argv[1:]]

    def start(self, session, env, timeout):
        if not self.provides_display:
            process = session._spawn(self.name, self.command(session), env)
            session._infra.append((self.name, process))
            return
        session.width, session.height = self.screen
        # KWin, unlike Xvfb, does not make the X sockets' folder: on a machine where no X
        # server has run yet it cannot start Xwayland. Made as the system makes it.
        try:
            os.mkdir(X11_SOCKETS, 0o1777)
            os.chmod(X11_SOCKETS, 0o1777)
        except FileExistsError:
            pass
        found = os.path.join(session.dir, "xwayland-display")
        own = {k: v for k, v in env.items() if k != "DISPLAY"}
        line = (f'echo "$$ $DISPLAY ${{XAUTHORITY:-}}" > {found}.new && mv {found}.new {found}'
                f' && exec sleep infinity')
        process = session._spawn(self.name, self.command(session, line), own)
        session._infra.append((self.name, process))

        def written():
            with open(found) as f:
                return f.read().split()
        try:
            values = wait_for(lambda: written() if os.path.exists(found) else [],
                              lambda v: len(v) >= 2, timeout,
                              f"{self.name} to start Xwayland and run the session command")
        except WaitTimeout:
            raise CommandFailed(f"{self.name} did not start; see {session.dir}/{self.name}.log")
        self._waiter = int(values[0])
        env["DISPLAY"] = values[1]
        if len(values) > 2:
            env["XAUTHORITY"] = values[2]

    def wait_ready(self, session, timeout):
        if any("{ready}" in arg for arg in self.argv):
            wait_for(lambda: os.path.exists(self._ready_file(session)), timeout=timeout,
                     what=f"{self.name} to finish its start-up")

    def stop(self, session):
        """Ends the helpers it started on the session bus, which do not end with it, and a
        compositor's session command."""
        for pid, cmdline in processes_with_marker(session.marker):
            if os.path.basename(cmdline.split(" ", 1)[0]) in self.helpers:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        try:
            os.kill(self._waiter, signal.SIGTERM)
        except (AttributeError, ProcessLookupError):
            pass


def _openbox_config(session, rules):
    """Openbox's own rc.xml with the rules added and without its centring of new windows,
    which would hide a program that fails to centre its own window: without it, a window
    that does not place itself lands at the top left of an empty screen."""
    with open("/etc/xdg/openbox/rc.xml") as f:
        config = f.read()
    config, count = re.subn(r"<center>\s*yes\s*</center>", "<center>no</center>", config)
    if count != 1:
        raise CommandFailed("unexpected /etc/xdg/openbox/rc.xml: no <center> to turn off")
    config, count = re.subn(r"</applications>", lambda _: rules + "</applications>", config)
    if count != 1:
        raise CommandFailed("unexpected /etc/xdg/openbox/rc.xml: no <applications>")
    path = os.path.join(session.dir, "openbox-rc.xml")
    with open(path, "w") as f:
        f.write(config)
    return path


# D-Bus activates these for KWin; they stay on the bus after it has gone.
_KWIN_HELPERS = ("kglobalaccel5", "kded5", "kactivitymanagerd", "kwalletd5", "kaccess",
                 "kscreen_backend_launcher")

WINDOW_MANAGERS = {wm.name: wm for wm in (
    WindowManager("openbox", "Openbox",
                  ("openbox", "--sm-disable", "--config-file", "{config}",
                   "--startup", "touch {ready}"), config=_openbox_config),
    # GNOME's window manager on the X server.
    WindowManager("mutter", "Mutter", ("mutter", "--x11", "--sm-disable")),
    # KDE Plasma's window manager on the X server.
    WindowManager("kwin", "KWin", ("kwin_x11", "--replace"), helpers=_KWIN_HELPERS),
    # GNOME Flashback's and MATE's older relative.
    WindowManager("metacity", "Metacity", ("metacity", "--sm-disable")),
    # Xfce's.
    WindowManager("xfwm4", "Xfwm4", ("xfwm4", "--replace"), helpers=("xfconfd",)),
    # MATE's.
    WindowManager("marco", "Metacity (Marco)", ("marco", "--sm-disable", "--replace")),
    # Cinnamon's, mutter's offspring, without Cinnamon's shell.
    WindowManager("muffin", "Mutter (Muffin)", ("muffin", "--x11", "--sm-disable", "--replace")),
    # GNOME's compositor.
    WindowManager("mutter-wayland", "Mutter",
                  ("mutter", "--wayland", "--headless", "--sm-disable",
                   "--virtual-monitor", "{width}x{height}", "--", "sh", "-c", "{session}"),
                  screen=(1280, 1024)),
    # KDE Plasma's compositor.
    WindowManager("kwin-wayland", "KWin",
                  ("kwin_wayland", "--virtual", "--xwayland", "--no-lockscreen",
                   "--no-global-shortcuts", "--width", "{width}", "--height", "{height}",
                   "sh -c '{session}'"),
                  helpers=_KWIN_HELPERS, screen=(1280, 1024), from_copy=True),
)}


def Openbox(rules=""):
    """Openbox with per-application rules (<application ...> elements of rc.xml), as a
    user sets them."""
    return dataclasses.replace(WINDOW_MANAGERS["openbox"], rules=rules)


def _plasma_version():
    # Plasma's major version, as its session tells its programs: 5 in Debian 12, 6 in 13.
    try:
        version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "kwin-x11"],
                                 capture_output=True, text=True).stdout
    except OSError:
        return "5"
    return re.sub(r"^\d+:", "", version).split(".", 1)[0] or "5"


# What Plasma keeps in a new user's kdeglobals that a Qt program reads: its fonts and style.
_KDEGLOBALS = """[General]
font=Noto Sans,10,-1,5,50,0,0,0,0,0
menuFont=Noto Sans,10,-1,5,50,0,0,0,0,0
smallestReadableFont=Noto Sans,8,-1,5,50,0,0,0,0,0
toolBarFont=Noto Sans,10,-1,5,50,0,0,0,0,0
fixed=Hack,10,-1,5,50,0,0,0,0,0

[KDE]
widgetStyle=Breeze
"""


class Desk:
    """A whole desktop as its session starts programs: its window manager, the variables
    the session sets for every program (they choose Qt's platform theme), and the files a
    new user of it has in ~/.config.

    name: the desk's name in tests; window_manager: a name in WINDOW_MANAGERS; env: the
    session's variables; config: {path under XDG_CONFIG_HOME: text}; theme: the platform
    theme Qt then uses ("gtk3", "kde" or "generic"), for the tests' own use.
    """

    def __init__(self, name, window_manager, env=(), config=(), theme="generic"):
        self.name = name
        self.window_manager = window_manager
        self.env = dict(env)
        self.config = dict(config)
        self.theme = theme

    def __repr__(self):
        return f"Desk({self.name})"

    def integration(self):
        """What a Qt 6 program loads on this desk, as qt_integration() names it."""
        if self.theme == "gtk3":
            return {"libqgtk3.so", "libgtk-3"}
        if self.theme == "kde" and self.env.get("KDE_SESSION_VERSION") == "6":
            return {"KDEPlasmaPlatformTheme6.so", "breeze6.so"}
        # Plasma 5's theme is for Qt 5: Qt 6 uses its own KDE theme, which is built in.
        return set()


def qt_integration(pid):
    """What a running Qt 6 program has loaded of a desktop's integration: the file names of
    its platform theme and style plugins, and "libgtk-3" when GTK is in it. Also for a
    program in another root, whose files its maps name by where that root is."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            paths = {line.split()[-1] for line in f if "/" in line}
    except OSError:
        return set()
    found = {os.path.basename(p) for p in paths
             if re.search(r"/qt6/plugins/(platformthemes|styles)/[^/]+$", p)}
    if any(os.path.basename(p).startswith("libgtk-3.so") for p in paths):
        found.add("libgtk-3")
    return found


def _session_env(current, session, **more):
    return {"XDG_CURRENT_DESKTOP": current, "XDG_SESSION_DESKTOP": session,
            "DESKTOP_SESSION": session, "XDG_SESSION_TYPE": "x11", **more}


# The desktops users run, with what Debian's session of each sets. The bare window managers
# of WINDOW_MANAGERS are the desks without a desktop (Qt's generic theme).
DESKS = {desk.name: desk for desk in (
    Desk("gnome", "mutter", _session_env("GNOME", "gnome", GDMSESSION="gnome"), theme="gtk3"),
    Desk("xfce", "xfwm4", _session_env("XFCE", "xfce", XDG_MENU_PREFIX="xfce-"), theme="gtk3"),
    Desk("mate", "marco", _session_env("MATE", "mate", MATE_DESKTOP_SESSION_ID="this-is-deprecated"),
         theme="gtk3"),
    Desk("cinnamon", "muffin", _session_env("X-Cinnamon", "cinnamon", GDMSESSION="cinnamon"),
         theme="gtk3"),
    Desk("plasma", "kwin",
         _session_env("KDE", "plasma", KDE_FULL_SESSION="true",
                      KDE_SESSION_VERSION=_plasma_version()),
         config={"kdeglobals": _KDEGLOBALS}, theme="kde"),
)}


class Session:
    """Xvfb + a window manager (openbox unless told otherwise) + a private session bus, and
    the programs a test starts in them.

        with Session() as desktop:
            app = desktop.launch(["/usr/bin/xclock"])
            win = app.wait_window("xclock")

    window_manager: True or "openbox", one of the other names in WINDOW_MANAGERS ("mutter",
    "kwin", "metacity", "xfwm4", "marco", "muffin", "mutter-wayland", "kwin-wayland"), a
    WindowManager (e.g. Openbox with rules), or False for a bare X server. A Wayland
    compositor brings its own X server (Xwayland) and screen size instead of Xvfb.

    desk: a Desk or a name in DESKS: its window manager (unless window_manager names
    another), its session's variables and its configuration files.
    """

    def __init__(self, width=1024, height=768, window_manager=None, accessibility=False,
                 start_timeout=20.0, desk=None):
        self.width, self.height = width, height
        self.desk = DESKS[desk] if isinstance(desk, str) else desk
        if window_manager is None:
            window_manager = self.desk.window_manager if self.desk else True
        if window_manager is True:
            window_manager = "openbox"
        if isinstance(window_manager, WindowManager):
            self.window_manager = window_manager.session_copy()
        else:
            self.window_manager = (WINDOW_MANAGERS[window_manager].session_copy()
                                   if window_manager else None)
        self.marker = uuid.uuid4().hex
        self.apps = []
        self._infra = []           # (name, Popen), stopped in reverse order
        self._cleanups = []
        self.closed = False
        self.swept = []            # processes that only the final sweep could stop
        _install_exit_handlers()
        _live_sessions.append(self)
        self.dir = tempfile.mkdtemp(prefix="tindrel-e2e-")
        try:
            self._start(window_manager, accessibility, start_timeout)
        except BaseException:
            self.close()
            raise

    # Start-up.

    def _spawn(self, name, argv, env, pass_fds=(), stdout=None):
        log = open(os.path.join(self.dir, f"{name}.log"), "ab")
        try:
            process = subprocess.Popen(
                argv, env=env, stdin=subprocess.DEVNULL, stdout=stdout or log, stderr=log,
                pass_fds=pass_fds, preexec_fn=_child_setup, start_new_session=True)
        finally:
            log.close()
        return process

    def _start(self, window_manager, accessibility, timeout):
        wm = self.window_manager
        base = self._base_env(accessibility)
        if not (wm and wm.provides_display):
            self._start_xvfb(base, timeout)
        self._start_bus(base, timeout)

        if wm:
            # A compositor sets the display (and the screen size) for everything after it.
            wm.start(self, base, timeout)
            self.env = base
            self.display = base["DISPLAY"]

        if accessibility:
            self._wait_accessibility_bus(timeout)

        if wm:
            wait_for(self._window_manager_name, lambda n: n == wm.calls_itself, timeout,
                     f"{wm.name} to manage the screen")
            wm.wait_ready(self, timeout)

    def _base_env(self, accessibility):
        """The environment of everything the session starts: this process's, less what
        belongs to another desktop, with the session's own folders, marker and desk."""
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("DBUS_", "XDG_", "WAYLAND_", "QT_", "FAKETIME"))
                and k not in ("DISPLAY", "XAUTHORITY", "LD_PRELOAD", "AT_SPI_BUS_ADDRESS",
                              "SESSION_MANAGER", "DESKTOP_SESSION", "GDMSESSION",
                              "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GTK_MODULES",
                              "MATE_DESKTOP_SESSION_ID", "NO_AT_BRIDGE")}
        base.update({
            SESSION_MARKER: self.marker,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_DATA_HOME": os.path.join(self.dir, "data"),
            "XDG_CACHE_HOME": os.path.join(self.dir, "cache"),
            "NO_AT_BRIDGE": "0" if accessibility else "1",
        })
        if self.desk:
            base.update(self.desk.env)
            for name, text in self.desk.config.items():
                path = os.path.join(base["XDG_CONFIG_HOME"], name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
        return base

    def _start_bus(self, base, timeout):
        """A session bus, its address put into `base`, which becomes the session's env."""
        runtime = base["XDG_RUNTIME_DIR"]
        read_end, write_end = os.pipe()
        try:
            # Where a per-user session bus listens (systemd's, Debian's dbus-user-session),
            # and where libdbus looks for one when the variable is unset.
            bus = self._spawn("dbus", [
                "dbus-daemon", "--session", "--nofork", "--nopidfile",
                f"--address=unix:path={runtime}/bus",
                f"--print-address={write_end}"], base, pass_fds=(write_end,))
            self._infra.append(("dbus-daemon", bus))
            os.close(write_end)
            write_end = None
            base["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(read_end, timeout,
                                                               "the session bus address")
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.env = base

    def _wait_accessibility_bus(self, timeout):
        # Toolkits look for a running accessibility bus rather than activating one, as
        # a desktop session starts it at log-in; do the same.
        wait_for(self._accessibility_bus_address, bool, timeout,
                 "the accessibility bus to start")

    def _start_xvfb(self, base, timeout):
        # Xvfb picks a free display itself and writes its number to the pipe once it listens.
        read_end, write_end = os.pipe()
        try:
            xvfb = self._spawn("xvfb", [
                "Xvfb", "-displayfd", str(write_end), "-screen", "0",
                f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
                base, pass_fds=(write_end,))
            self._infra.append(("Xvfb", xvfb))
            os.close(write_end)
            write_end = None
            self.display = ":" + self._read_line(read_end, timeout, "Xvfb's display number")
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        base["DISPLAY"] = self.display

    def _read_line(self, fd, timeout, what):
        data = b""
        deadline = time.monotonic() + timeout
        os.set_blocking(fd, False)
        while not data.endswith(b"\n"):
            try:
                chunk = os.read(fd, 256)
                if not chunk:
                    break
                data += chunk
                continue
            except BlockingIOError:
                pass
            if time.monotonic() >= deadline:
                raise WaitTimeout(f"no {what} after {timeout}s")
            time.sleep(POLL_INTERVAL)
        if not data.strip():
            raise CommandFailed(f"no {what}; see the logs in {self.dir}")
        return data.decode().strip()

    def _accessibility_bus_address(self):
        out = self.run(["dbus-send", "--session", "--print-reply=literal",
                        "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"])
        return out.strip()

    def _window_manager_name(self):
        out = self.run(["xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"])
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        if not m:
            return None
        return Window(self, int(m.group(1), 16)).title()

    # Commands against the display.

    def type_key(self, key):
        """Types one key or chord (xdotool's names, "ctrl+a") on the keyboard, to whichever
        window has the focus."""
        self.run(["xdotool", "key", "--delay", "40", key])

    def compositor_keyboard(self):
        """Whether a Wayland compositor holds the keyboard, and an X window gets its keys
        only once the compositor has given the keyboard to its surface."""
        return bool(self.window_manager and self.window_manager.provides_display)

    def run(self, argv, timeout=DEFAULT_TIMEOUT, env=None, check=True):
        """Runs a short command against this display and returns its stdout."""
        try:
            result = subprocess.run(argv, env=env or self.env, capture_output=True, text=True,
                                    timeout=timeout, preexec_fn=_child_setup,
                                    errors="replace")
        except subprocess.TimeoutExpired:
            raise CommandFailed(f"{argv[0]} did not finish within {timeout}s")
        if check and result.returncode != 0:
            raise CommandFailed(f"{' '.join(argv)} failed ({result.returncode}): "
                                f"{result.stderr.strip()}")
        return result.stdout

    def toolkit_scale(self):
        """The scale Qt takes for its windows on this screen: the Xft.dpi that a desk's
        settings daemon puts among the root window's resources, over 96 (MATE's 100 dpi:
        100/96); 1 without one."""
        out = self.run(["xprop", "-root", "-notype", "RESOURCE_MANAGER"])
        found = re.search(r"Xft\.dpi:(?:\\t|\s)*([0-9.]+)", out)
        return float(found.group(1)) / 96 if found else 1.0

    def _root_windows(self, name):
        out = self.run(["xprop", "-root", "-notype", name])
        return [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", out.split("=", 1)[-1])]

    def client_list(self):
        """Managed top-level windows, in the order they were mapped."""
        return self._root_windows("_NET_CLIENT_LIST")

    def stacking(self):
        """Managed top-level windows, bottom to top."""
        return self._root_windows("_NET_CLIENT_LIST_STACKING")

    def server_stacking(self):
        """The X server's own stacking of the root's children (frames), bottom to top: what
        is really drawn over what, whatever the window manager reports."""
        out = self.run(["xwininfo", "-root", "-children"])
        # xwininfo lists them from the top down.
        return [int(v, 16) for v in reversed(re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M))]

    def frame_of(self, window):
        """The root's child that holds `window` (its frame, or the window itself)."""
        wid = window.id
        while True:
            out = self.run(["xwininfo", "-id", str(wid), "-tree"])
            root = int(re.search(r"Root window id: (0x[0-9a-f]+)", out).group(1), 16)
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1), 16)
            if parent in (root, 0):
                return wid
            wid = parent

    def active_window(self):
        ids = self._root_windows("_NET_ACTIVE_WINDOW")
        return ids[0] if ids else None

    def windows(self, pid=None, title=None):
        """Managed windows, minimised ones included, by pid and/or title (regex, full match)."""
        found = []
        for wid in self.client_list():
            window = Window(self, wid)
            try:
                if pid is not None and window.wm_pid() != pid:
                    continue
                if title is not None and not re.fullmatch(title, window.title() or ""):
                    continue
            except CommandFailed:
                continue        # gone while we looked
            found.append(window)
        return found

    def describe(self):
        """The managed windows, for failure messages: id, pid, title, WM_STATE."""
        rows = []
        for window in self.windows():
            try:
                rows.append((str(window), window.wm_pid(), window.title(), window.wm_state()))
            except CommandFailed:
                pass
        if not rows:
            # Nothing managed: say whether a window manager runs and what is mapped at all.
            try:
                rows.append(("window manager", self._window_manager_name()))
                for name, process in self._infra:
                    if self.window_manager and name == self.window_manager.name:
                        rows.append(_stacks(self, process.pid))
                rows.append(self.run(["xwininfo", "-root", "-children"]).strip())
            except CommandFailed as error:
                rows.append(str(error))
        return rows

    def screenshot(self, path):
        self.run(["import", "-window", "root", str(path)], timeout=30)
        return path

    # Programs.

    def launch(self, argv, env=None, accessibility=False):
        """Starts a program on this display with the session's environment plus `env`.

        `env` values of None remove a variable. LD_PRELOAD from `env` is used as given.
        With `accessibility`, Qt programs register with the accessibility bus.
        """
        full = dict(self.env)
        if accessibility:
            full.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1",
                         "NO_AT_BRIDGE": "0"})
        for key, value in (env or {}).items():
            if value is None:
                full.pop(key, None)
            else:
                full[key] = value
        name = f"app{len(self.apps)}-{os.path.basename(argv[0])}"
        started = time.time()
        process = self._spawn(name, argv, full)
        app = App(self, process, os.path.join(self.dir, f"{name}.log"), argv)
        app.started = started
        self.apps.append(app)
        return app

    def accessible_tree(self, pid=None, name=None, timeout=DEFAULT_TIMEOUT):
        """The accessibility tree of one application, read over AT-SPI, as nested dicts:
        {"role", "name", "states", "extents": [x, y, w, h], "children": [...]}.

        pyatspi runs in one long-lived child /usr/bin/python3 inside this session's bus, so
        a read costs milliseconds, not an interpreter start, and the test process keeps no
        accessibility connection of its own. Raises CommandFailed while the application is
        not (yet) on the bus.
        """
        reader = self._accessibility_reader()
        reader.stdin.write(json.dumps({"pid": pid, "name": name}) + "\n")
        reader.stdin.flush()
        ready = _readable(reader.stdout, timeout)
        line = reader.stdout.readline() if ready else ""
        if not line:
            self._reader = None
            reader.kill()
            reader.wait()
            raise CommandFailed(f"no answer from the accessibility reader within {timeout}s")
        answer = json.loads(line)
        if "error" in answer:
            raise CommandFailed(answer["error"])
        return answer["tree"]

    def accessible_applications(self, pid, timeout=DEFAULT_TIMEOUT):
        """The names of the applications of process `pid` on the AT-SPI desktop, in order."""
        reader = self._accessibility_reader()
        reader.stdin.write(json.dumps({"pid": pid, "list": True}) + "\n")
        reader.stdin.flush()
        line = reader.stdout.readline() if _readable(reader.stdout, timeout) else ""
        if not line:
            self._reader = None
            reader.kill()
            reader.wait()
            raise CommandFailed(f"no answer from the accessibility reader within {timeout}s")
        answer = json.loads(line)
        if "error" in answer:
            raise CommandFailed(answer["error"])
        return answer["applications"]

    def accessible_events(self, pid, seconds, during=None, until=None):
        """The AT-SPI events the application `pid` sends within `seconds`, as dicts:
        {"type", "role", "name", "focused", "detail1"} of each event and its source.

        With `during`, a function, it is called as soon as the application's events reach
        the listener (the first one heard tells: the toolkit sends only the kinds of event
        that someone listens to, and learns of a new listener late), so that the events
        include what it makes the application tell. With `until`, an event type, the
        listening ends at the first event of that type.
        """
        argv = [SYSTEM_PYTHON, os.path.abspath(__file__), "accessible-events", str(pid),
                str(seconds)] + ([until] if until else [])
        if during is None:
            out = self.run(argv, timeout=seconds + 30)
            return json.loads(out.splitlines()[-1])
        listener = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, text=True,
                                    preexec_fn=_child_setup, start_new_session=True)
        try:
            heard = listener.stdout.readline() if _readable(listener.stdout, seconds) else ""
            if heard.strip() != "heard":
                raise CommandFailed(f"no event of pid {pid} reached the listener in {seconds}s")
            during()
            out, _ = listener.communicate(timeout=seconds + 30)
        finally:
            if listener.poll() is None:
                listener.kill()
                listener.wait()
            listener.stdout.close()
        return json.loads(out.splitlines()[-1])

    def _accessibility_reader(self):
        if getattr(self, "_reader", None) is None or self._reader.poll() is not None:
            log = open(os.path.join(self.dir, "at-spi-reader.log"), "ab")
            try:
                self._reader = subprocess.Popen(
                    [SYSTEM_PYTHON, os.path.abspath(__file__), "accessible-server"],
                    env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                    text=True, preexec_fn=_child_setup, start_new_session=True)
            finally:
                log.close()
            self._infra.append(("at-spi-reader", self._reader))
        return self._reader

    def add_cleanup(self, function):
        """Runs `function` while closing, before the programs are stopped (e.g. wineserver -k)."""
        self._cleanups.append(function)

    # Shutdown.

    def close(self):
        """Stops everything this session started. Safe to call more than once."""
        if self.closed:
            return
        self.closed = True
        for function in reversed(self._cleanups):
            try:
                function()
            except Exception as error:  # cleanup must go on whatever one step does
                print(f"desktop: cleanup {function!r} failed: {error}", file=sys.stderr)
        for app in self.apps:
            app.stop()
        for _name, process in reversed(self._infra):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            for stream in (process.stdin, process.stdout):
                if stream:
                    stream.close()
        if self.window_manager:
            self.window_manager.stop(self)
        self._sweep()
        if self in _live_sessions:
            _live_sessions.remove(self)
        if os.environ.get("TINDREL_E2E_KEEP") != "1":
            shutil.rmtree(self.dir, ignore_errors=True)

    def _sweep(self):
        # What the session started indirectly (the accessibility bus and registry, a
        # settings program...) ends when its bus or display goes; give it a moment to,
        # then stop whatever is still there.
        try:
            wait_for(lambda: processes_with_marker(self.marker), lambda p: not p, timeout=3,
                     what="the session's processes to end")
        except WaitTimeout:
            self.swept = processes_with_marker(self.marker)
            for sig in (signal.SIGTERM, signal.SIGKILL):
                for pid, _ in processes_with_marker(self.marker):
                    try:
                        os.kill(pid, sig)
                    except ProcessLookupError:
                        pass
                try:
                    wait_for(lambda: processes_with_marker(self.marker), lambda p: not p,
                             timeout=3, what="leftover processes to end")
                    break
                except WaitTimeout:
                    continue
        _reap_orphans()

    def start_speech(self):
        """Readies the speech Orca talks to. On a bare display Orca starts speech-dispatcher
        itself, as it does where no service manager runs."""

    def leftovers(self):
        """Processes of this session still alive: empty after close()."""
        return processes_with_marker(self.marker)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


# The accessibility reader, run as a child by Session.accessible_tree.

def _dump_accessible(node, depth=0):
    import pyatspi
    # AT-SPI 2.56 (Debian 13) calls a push button "button"; the tests keep one name.
    role = node.getRoleName()
    entry = {"role": {"button": "push button"}.get(role, role), "role_id": int(node.getRole()),
             "name": node.name or "", "description": node.description or "",
             "children": []}
    try:
        text = node.queryText()
        entry["text"] = text.getText(0, text.characterCount)
    except NotImplementedError:
        entry["text"] = None
    # What labels it (a frame is labelled by its lines): their text, read now.
    entry["labelled_by"] = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                try:
                    text = relation.getTarget(i).queryText()
                    entry["labelled_by"].append(text.getText(0, text.characterCount))
                except NotImplementedError:
                    entry["labelled_by"].append(relation.getTarget(i).name or "")
    try:
        entry["states"] = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    except Exception:
        entry["states"] = []
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["extents"] = [e.x, e.y, e.width, e.height]
    except NotImplementedError:
        entry["extents"] = None
    if depth < 40:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                entry["children"].append(_dump_accessible(child, depth + 1))
    return entry


def _find_application(pid, name):
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        if pid is not None and app.get_process_id() != pid:
            continue
        if name is not None and app.name != name:
            continue
        return app
    return None


def _accessible_server_main():
    # One request per line on stdin, {"pid": ..., "name": ...}; one answer per line on stdout.
    for line in sys.stdin:
        request = json.loads(line)
        try:
            if request.get("list"):
                import pyatspi
                names = [app.name or "" for app in pyatspi.Registry.getDesktop(0)
                         if app is not None and app.get_process_id() == request["pid"]]
                sys.stdout.write(json.dumps({"applications": names}) + "\n")
                sys.stdout.flush()
                continue
            app = _find_application(request.get("pid"), request.get("name"))
            if app is None:
                answer = {"error": "no such application on the accessibility bus"}
            else:
                # Names may be cached on this side; the program's own texts are wanted.
                app.clearCache()
                answer = {"tree": _dump_accessible(app)}
        except Exception as error:  # report, and stay up for the next request
            answer = {"error": f"{type(error).__name__}: {error}"}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()
    return 0


def _accessible_events_main(pid, seconds, until=None):
    # "heard" on a line of its own at the first event of the application, then, at the end,
    # the events as JSON on the last line.
    import pyatspi
    from gi.repository import GLib
    seen = []

    def on_event(event):
        try:
            source = event.source
            app = source.getApplication()
            if app is None or app.get_process_id() != pid:
                return
            seen.append({"type": event.type, "role": source.getRoleName(), "name": source.name or "",
                         "focused": source.getState().contains(pyatspi.STATE_FOCUSED),
                         "detail1": event.detail1})
        except Exception:   # a source gone while we looked
            return
        if len(seen) == 1:
            print("heard", flush=True)
        if event.type == until:
            pyatspi.Registry.stop()
    pyatspi.Registry.registerEventListener(on_event, "object", "window", "focus")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    pyatspi.Registry.start()
    print(json.dumps(seen))
    return 0


def walk(tree):
    """Every node of an accessible tree, depth first, in document order."""
    yield tree
    for child in tree["children"]:
        yield from walk(child)


if __name__ == "__main__":
    if sys.argv[1:2] == ["accessible-server"]:
        sys.exit(_accessible_server_main())
    if sys.argv[1:2] == ["accessible-events"]:
        sys.exit(_accessible_events_main(int(sys.argv[2]), float(sys.argv[3]), *sys.argv[4:5]))
    print("usage: desktop.py accessible-server | accessible-events PID SECONDS [UNTIL]",
          file=sys.stderr)
    sys.exit(2)
