"""Real desktop sessions for end-to-end tests: the desktop's own shell or session manager,
started as a user's log-in starts it, with what it starts in turn, in a root of the Debian
release that holds the session as Debian installs it (scripts/test-sessions.sh makes the
root, installs the program's .deb into a copy of it and runs tests/e2e/test_sessions.py
there, as an ordinary user).

A RealSession is a desktop.Session (its windows, programs, AT-SPI reading, keys and
screenshots, and its stop that leaves nothing behind) whose desktop is started by the
session itself instead of a bare window manager:

    with GnomeShellX11() as session:
        app = session.launch([program], env=..., accessibility=True)
        session.work_area()            # (x, y, width, height) without the shell's top bar
        session.set_dark(True)         # the desk's own dark style, as its settings set it

A session is a small subclass: its name (what scripts/test-sessions.sh takes), the root's
package list (scripts/deps/session-<root>.txt), its desk in desktop.DESKS (the variables
its session sets), and how it starts (start_session), is known to be ready (wait_ready),
switches to its dark style (set_dark), and which program its clock's Ctrl+S starts.

Standard library only in the test process; the D-Bus conversations that need a connection
that stays (the compositor's remote keyboard, the desktop portal) run in a child
/usr/bin/python3 with the root's GObject bindings, as the accessibility reader does.
"""

from __future__ import annotations

import configparser
import glob
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

import desktop
from desktop import CommandFailed, wait_for

AUTOSTART = "/etc/xdg/autostart"
# gnome-session's phases, in the order it starts them; an entry without one is an
# application's.
PHASES = ("EarlyInitialization", "PreDisplayServer", "DisplayServer", "Initialization",
          "WindowManager", "Panel", "Desktop", "Applications")


class AutostartEntry:
    """One desktop entry of the autostart folder, as a session manager reads it."""

    def __init__(self, path):
        parser = configparser.RawConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        parser.read(path, encoding="utf-8")
        self.path = path
        self.values = dict(parser["Desktop Entry"]) if parser.has_section("Desktop Entry") else {}

    def get(self, key, default=""):
        return self.values.get(key, default)

    @property
    def phase(self):
        return self.get("X-GNOME-Autostart-Phase", "Applications")

    def argv(self):
        # Field codes (%U, %f...) stand for files and addresses; a session start has none.
        return [word for word in shlex.split(self.get("Exec")) if not re.fullmatch(r"%\w", word)]

    def wanted(self, desk, settings, config):
        """Whether a session of the desk `desk` (XDG_CURRENT_DESKTOP) starts it; `settings`
        answers a GSettings condition, settings(schema, key) -> bool; `config` is the
        user's configuration folder, where a file condition looks."""
        if self.get("Hidden").lower() == "true" or not self.get("Exec"):
            return False
        only = [d for d in self.get("OnlyShowIn").split(";") if d]
        if only and desk not in only:
            return False
        if desk in self.get("NotShowIn").split(";"):
            return False
        try_exec = self.get("TryExec")
        if try_exec and not shutil.which(try_exec):
            return False
        condition = (self.get("AutostartCondition") or self.get("X-GNOME-AutostartCondition")).split()
        if condition:
            kind = condition[0].lower()
            if kind == "gsettings" and len(condition) == 3:
                return settings(condition[1], condition[2])
            if kind in ("if-exists", "unless-exists") and len(condition) == 2:
                exists = os.path.exists(os.path.join(config, condition[1]))
                return exists if kind == "if-exists" else not exists
            # GNOME3 if-session / unless-session, and anything else: not this session's.
            return False
        if not shutil.which(self.argv()[0]):
            return False
        return True


def _keysym(name):
    """The X keysym of a key name ("a", "Return", "KP_Enter", "Control_L"), from
    libxkbcommon, which the compositor itself uses."""
    import ctypes
    xkb = ctypes.CDLL("libxkbcommon.so.0")
    xkb.xkb_keysym_from_name.restype = ctypes.c_uint32
    xkb.xkb_keysym_from_name.argtypes = (ctypes.c_char_p, ctypes.c_int)
    keysym = xkb.xkb_keysym_from_name(name.encode(), 0)
    if not keysym:
        raise CommandFailed(f"no keysym is called {name!r}")
    return keysym


# xdotool's names of the modifiers in a chord, as keys.
_MODIFIER_KEYS = {"ctrl": "Control_L", "control": "Control_L", "alt": "Alt_L",
                  "shift": "Shift_L", "super": "Super_L"}


def chord_keysyms(chord):
    """The keysyms of a chord ("ctrl+a") in the order they are pressed; they are released
    the other way round."""
    *modifiers, key = chord.split("+")
    return [_keysym(_MODIFIER_KEYS.get(m.lower(), m)) for m in modifiers] + [_keysym(key)]


class DeskCrashed(Exception):
    """The desk's own processes ended while it was starting: not a state to wait out."""


class DeskDidNotStart(Exception):
    """The desk failed to come up: it crashed, or was not ready by its deadline."""


class RealSession(desktop.Session):
    """A desktop's own session, headless: its display (an Xvfb for an X11 session, the
    compositor's Xwayland for a Wayland one), its session bus with the accessibility bus,
    and everything it starts.

    Made with started(), which starts the desk again where it failed at its own start:
    nothing of the program under test runs before a session is ready, so no fault of it
    is hidden by that."""

    own_pid_namespace = True  # the root's: a program sees no process of the machine's
    name = ""                 # e.g. "gnome-x11": what scripts/test-sessions.sh takes
    root = ""                 # scripts/deps/session-<root>.txt holds the session
    desk = None               # a name in desktop.DESKS: the variables the session sets
    session_type = "x11"      # XDG_SESSION_TYPE: "x11", or "wayland" with Xwayland
    width, height = 1280, 1024
    settings_program = ()     # what Ctrl+S starts on this desk: its program's argv; None
                              # where Debian ships no such program for the desk
    # Whether Orca, started after the clock, reads the window manager's window instead.
    orca_starts_on_the_window_manager = False
    start_attempts = 3        # starts of the desk before its failure fails the test
    _failed_starts = 0        # of this desk in this run: the names of their kept logs

    @classmethod
    def started(cls):
        """A ready session of this desk. A start that failed (the desk crashed or was not
        ready in time) is torn down and made again, up to start_attempts in all, each
        retry said on stderr and its logs kept beside the screenshots."""
        for attempt in range(1, cls.start_attempts + 1):
            try:
                return cls()
            except DeskDidNotStart as error:
                if attempt == cls.start_attempts:
                    raise
                print(f"\n{cls.name}: start {attempt} of {cls.start_attempts} failed, "
                      f"starting the session again: {error}", file=sys.stderr, flush=True)

    def __init__(self, start_timeout=90.0):
        self.autostarted = []
        super().__init__(width=self.width, height=self.height, window_manager=False,
                         accessibility=True, start_timeout=start_timeout, desk=self.desk)

    def __repr__(self):
        return f"{type(self).__name__}({self.name})"

    def _start(self, window_manager, accessibility, timeout):
        base = self._base_env(accessibility)
        base["XDG_SESSION_TYPE"] = self.session_type
        # The programs find their files where a user's session keeps them.
        base["HOME"] = os.environ.get("HOME", self.dir)
        if self.session_type == "x11":
            self._start_xvfb(base, timeout)
        self.prepare(base)
        self._start_bus(base, timeout)
        try:
            self.start_session(base, timeout)
            self.env = base
            self.display = base["DISPLAY"]
            self._wait_accessibility_bus(timeout)
            self.wait_ready(timeout)
        except (desktop.WaitTimeout, DeskCrashed) as error:
            raise DeskDidNotStart(f"{error} (logs: {self._keep_start_logs()})") from error

    def start_speech(self):
        """speech-dispatcher as a Debian user's systemd runs it: `speech-dispatcher -s -t 0`
        with SIGPIPE ignored. Spawned by Orca instead, it keeps SIGPIPE's default and dies
        each time its dummy output module quits at its start, Orca starts it again, and
        now and then the request to stop speaking that Orca makes at each key press never
        returns: Orca falls silent for good. The root has no sound card, and a sound output
        that cannot open blocks speech-dispatcher the same way: ALSA's null device takes the
        sound as a card would."""
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "speech-dispatcher", "speechd.conf")
        os.makedirs(os.path.dirname(config), exist_ok=True)
        with open(config, "w") as f:
            f.write('AudioOutputMethod "alsa"\nAudioALSADevice "null"\n')
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        self._infra.append(("speech-dispatcher", self._spawn(
            "speech-dispatcher", ["sh", "-c", "trap '' PIPE; exec speech-dispatcher -s -t 0"],
            self.env)))
        wait_for(lambda: os.path.exists(socket), timeout=20, what="speech-dispatcher's socket")

    def _keep_start_logs(self):
        """Where the logs of a failed start are kept (the session's folder goes at close)."""
        folder = os.environ.get("TINDREL_SESSION_SHOTS")
        if not folder:
            return self.dir
        cls = type(self)
        cls._failed_starts += 1
        kept = os.path.join(folder, f"{self.name}-failed-start-{cls._failed_starts}")
        shutil.copytree(self.dir, kept, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("runtime", "cache", "data", "config"))
        return kept

    # What a session says of itself.

    def prepare(self, env):
        """Adds what the session's bus must hand to what it activates (before it starts)."""

    def start_session(self, env, timeout):
        """Starts the session; sets DISPLAY (and XAUTHORITY) in `env` when the session
        brings its own X server."""
        raise NotImplementedError

    def wait_ready(self, timeout):
        """Waits until a user could start using the desktop."""

    def set_dark(self, dark):
        """Switches the desk to its dark style and back, as its settings do."""
        raise NotImplementedError

    def compositor_keyboard(self):
        return self.session_type == "wayland"

    def wait_settled(self, getter, quiet, timeout, what):
        """Until getter() has given the same value for `quiet` seconds."""
        seen = [getter(), time.monotonic()]

        def settled():
            now = getter()
            if now != seen[0]:
                seen[:] = [now, time.monotonic()]
            return time.monotonic() - seen[1] >= quiet
        wait_for(settled, timeout=timeout, what=f"{what} to stay as it is for {quiet} s")

    # What the tests read of it.

    def work_area(self):
        """The work area of the first desktop, (x, y, width, height): the screen less the
        panels, as the window manager tells X programs."""
        out = self.run(["xprop", "-root", "-notype", "_NET_WORKAREA"])
        values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[-1])]
        if len(values) < 4:
            raise CommandFailed(f"no work area on the root window: {out.strip()}")
        return tuple(values[:4])

    def settings_processes(self):
        """The processes of the program that Ctrl+S starts on this desk."""
        return self.processes(self.settings_program)

    def processes(self, argv):
        """The session's processes whose command line is `argv` (a tuple of words)."""
        wanted = " ".join(argv)
        return [pid for pid, cmdline in desktop.processes_with_marker(self.marker)
                if re.sub(r"^\S*/", "", cmdline) == wanted]

    # Starting what the session's manager would.

    def autostart(self, env, phases):
        """Starts the autostart entries of these phases that the desk's session starts."""
        current = env.get("XDG_CURRENT_DESKTOP", "").split(":")[0]

        def setting(schema, key):
            try:
                return self.run(["gsettings", "get", schema, key], env=env).strip() == "true"
            except CommandFailed:
                return False
        for path in sorted(glob.glob(os.path.join(AUTOSTART, "*.desktop"))):
            entry = AutostartEntry(path)
            config = env.get("XDG_CONFIG_HOME") or os.path.join(env["HOME"], ".config")
            if entry.phase in phases and entry.wanted(current, setting, config):
                name = "autostart-" + os.path.basename(path)[:-len(".desktop")]
                self._infra.append((name, self._spawn(name, entry.argv(), env)))
                self.autostarted.append(os.path.basename(path))

    def update_activation_environment(self, env, names):
        """Hands these variables to what the session bus activates from now on, as a
        session manager does once its display server runs."""
        self.run(["dbus-update-activation-environment", *names], env=env)

    def bus_call(self, env, destination, path, method, *args, timeout=desktop.DEFAULT_TIMEOUT):
        """One D-Bus method call on the session bus (gdbus's GVariant text arguments)."""
        return self.run(["gdbus", "call", "--session", "--dest", destination, "--object-path",
                         path, "--method", method, *args], env=env, timeout=timeout)

    # Helpers that hold a D-Bus connection of their own.

    def _helper(self, attribute, mode):
        process = getattr(self, attribute, None)
        if process is None or process.poll() is not None:
            log = open(os.path.join(self.dir, f"{mode}.log"), "ab")
            try:
                process = subprocess.Popen(
                    [desktop.SYSTEM_PYTHON, os.path.abspath(__file__), mode], env=self.env,
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                    preexec_fn=desktop._child_setup, start_new_session=True)
            finally:
                log.close()
            self._infra.append((mode, process))
            setattr(self, attribute, process)
        return process

    def _ask(self, attribute, mode, request, timeout):
        helper = self._helper(attribute, mode)
        helper.stdin.write(json.dumps(request) + "\n")
        helper.stdin.flush()
        line = helper.stdout.readline() if desktop._readable(helper.stdout, timeout) else ""
        if not line:
            helper.kill()
            helper.wait()
            raise CommandFailed(f"no answer from {mode} within {timeout}s; see {self.dir}/{mode}.log")
        answer = json.loads(line)
        if "error" in answer:
            raise CommandFailed(f"{mode}: {answer['error']}")
        return answer


class GnomeShell(RealSession):
    """GNOME Shell 48, started as gnome-session starts it: the keyring before the shell,
    the shell as the display server, then the settings daemons and the rest of the
    autostart folder. (gnome-session itself needs a systemd user instance, which the root
    does not run.) The shell starts in the Overview; a user leaves it with Super, as
    the session does here over D-Bus."""

    root = "gnome"
    desk = "gnome"
    settings_program = ("gnome-control-center", "datetime")

    def shell_command(self):
        raise NotImplementedError

    def start_session(self, env, timeout):
        self.autostart(env, PHASES[:2])
        self._infra.append(("gnome-shell", self._spawn("gnome-shell", self.shell_command(), env)))
        wait_for(lambda: self.overview_active(env), lambda v: v is not None, timeout,
                 "GNOME Shell on the session bus")
        self.display_started(env, timeout)
        self.autostart(env, PHASES[3:])

    def display_started(self, env, timeout):
        """What follows once the shell runs: the X display of a Wayland session."""

    def overview_active(self, env=None):
        """Whether the Overview shows; None while the shell does not answer."""
        try:
            out = self.bus_call(env or self.env, "org.gnome.Shell", "/org/gnome/Shell",
                                "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell",
                                "OverviewActive")
        except CommandFailed:
            return None
        return "true" in out

    def wait_ready(self, timeout):
        wait_for(self._window_manager_name, lambda n: n == "GNOME Shell", timeout,
                 "GNOME Shell to manage the X screen")
        wait_for(self.work_area, timeout=timeout, what="the work area on the root window")
        # The shell's start-up ends in the Overview; closed before, it opens again.
        wait_for(self.overview_active, lambda v: v is True, timeout,
                 "the shell's start-up to end in the Overview")
        self.bus_call(self.env, "org.gnome.Shell", "/org/gnome/Shell",
                      "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell",
                      "OverviewActive", "<false>")
        wait_for(self.overview_active, lambda v: v is False, timeout, "the Overview to close")
        # Mutter names a work area of the whole screen before the shell's top bar takes its
        # room; a program started then is rightly centred on the whole screen.
        wait_for(self.work_area, lambda a: a[2] * a[3] < self.width * self.height, timeout,
                 "the top bar to take its room from the work area")
        self.wait_settled(self.work_area, quiet=1.0, timeout=timeout, what="the work area")

    def set_dark(self, dark):
        # The GTK theme, which the settings daemon hands to GTK 3 programs over XSETTINGS,
        # as GNOME Tweaks' "Legacy Applications" sets it. The style of Settings' Appearance
        # page (color-scheme prefer-dark) reaches programs of GTK 4 and libadwaita only:
        # GTK 3 programs, and Qt's GTK 3 theme with them, stay light.
        self.run(["gsettings", "set", "org.gnome.desktop.interface", "gtk-theme",
                  "Adwaita-dark" if dark else "Adwaita"])


class GnomeShellX11(GnomeShell):
    name = "gnome-x11"

    def shell_command(self):
        return ["gnome-shell", "--x11", "--replace"]


class GnomeShellWayland(GnomeShell):
    """Headless on Wayland, X programs on the shell's Xwayland. Keys come through the
    compositor's remote keyboard (Mutter's RemoteDesktop), since keys typed into Xwayland
    with XTEST never pass the compositor, and Orca listens to the compositor; screenshots
    come from the desktop portal, as Xwayland's root holds no picture."""

    name = "gnome-wayland"
    session_type = "wayland"
    wayland_display = "wayland-0"

    def prepare(self, env):
        # Known before the shell starts, so that what it activates finds it.
        env["WAYLAND_DISPLAY"] = self.wayland_display

    def shell_command(self):
        return ["gnome-shell", "--wayland", "--headless", "--wayland-display",
                self.wayland_display, "--virtual-monitor", f"{self.width}x{self.height}"]

    def display_started(self, env, timeout):
        def xwayland():
            for _pid, cmdline in desktop.processes_with_marker(self.marker):
                words = cmdline.split()
                if words and os.path.basename(words[0]) == "Xwayland" and len(words) > 1:
                    return words
            return None
        words = wait_for(xwayland, timeout=timeout, what="the shell's Xwayland")
        env["DISPLAY"] = words[1]
        if "-auth" in words:
            env["XAUTHORITY"] = words[words.index("-auth") + 1]
        self.env = env
        wait_for(lambda: self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env),
                 timeout=timeout, what="Xwayland to answer")
        self.update_activation_environment(env, ["DISPLAY", "XAUTHORITY"])

    def type_key(self, key):
        keysyms = chord_keysyms(key)
        self._ask("_keyboard", "remote-keyboard", {"keysyms": keysyms}, timeout=10)

    def screenshot(self, path):
        answer = self._ask("_portal", "portal-screenshot", {}, timeout=30)
        shutil.move(answer["path"], path)
        return path


class SessionManager(RealSession):
    """A desktop whose session manager starts everything itself, without a systemd user
    instance: its window manager, panel, settings daemon and autostart folder. Ready once
    its window manager manages the screen (calls_itself on _NET_SUPPORTING_WM_CHECK), its
    panel has taken its room from the work area, and the session manager says it has
    started everything (session_started)."""

    command = ()              # the session manager, as the display manager starts it
    calls_itself = ""
    config = {}               # {path under XDG_CONFIG_HOME: text}: a new user's choices

    def prepare(self, env):
        for path, text in self.config.items():
            path = os.path.join(env["XDG_CONFIG_HOME"], path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)

    def start_session(self, env, timeout):
        name = os.path.basename(self.command[0])
        self._infra.append((name, self._spawn(name, list(self.command), env)))

    def wait_ready(self, timeout):
        wait_for(self.alive(self._window_manager_name), lambda n: n == self.calls_itself,
                 timeout, f"{self.calls_itself} to manage the screen")
        self._managed = True
        wait_for(self.alive(self.work_area), lambda a: a[2] * a[3] < self.width * self.height,
                 timeout, "the panel to take its room from the work area")
        wait_for(self.alive(self.session_started), timeout=timeout,
                 what=f"{self.command[0]} to have started the session")
        # Plasma's floating panel takes its room in two steps (1280 x 994, then 980), and a
        # program started in between is centred on the first.
        self.wait_settled(self.alive(self.work_area), quiet=2.0, timeout=timeout,
                          what="the work area")

    def alive(self, getter):
        """getter, which first raises DeskCrashed once the session manager has ended or the
        window manager has gone: a desk that crashes at its start (Cinnamon's shell, about
        one start in three) leaves its session manager waiting for it for ever."""
        def checked():
            manager = next(p for n, p in self._infra if n == os.path.basename(self.command[0]))
            if manager.poll() is not None:
                raise DeskCrashed(f"{self.command[0]} ended ({manager.returncode})")
            if self.window_manager_gone():
                raise DeskCrashed(f"{self.calls_itself} has gone")
            return getter()
        return checked

    def window_manager_gone(self):
        """Whether the window manager has gone: the root's _NET_SUPPORTING_WM_CHECK names
        a window that no longer exists, or, once it managed the screen, none."""
        out = self.run(["xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"])
        found = re.search(r"window id # (0x[0-9a-f]+)", out)
        if not found:
            return getattr(self, "_managed", False)
        try:
            self.run(["xwininfo", "-id", found.group(1)])
        except CommandFailed:
            return True
        return False

    def session_started(self):
        return True

    def gnome_session_running(self):
        """Whether a session manager of gnome-session's line (MATE's, Cinnamon's) has gone
        through all its start-up phases."""
        try:
            out = self.bus_call(self.env, "org.gnome.SessionManager", "/org/gnome/SessionManager",
                                "org.gnome.SessionManager.IsSessionRunning")
        except CommandFailed:
            return False
        return "true" in out


class Plasma(SessionManager):
    """Plasma 6 on X11, as SDDM starts it. A new user's first session would lock its
    screen after a while and show the Welcome Center: a user who has seen it once and
    turned the locker off, as in the configuration below."""

    name = "plasma-x11"
    root = "plasma"
    desk = "plasma"
    command = ("startplasma-x11",)
    calls_itself = "KWin"
    settings_program = ("kcmshell6", "kcm_clock")
    config = {
        "kscreenlockerrc": "[Daemon]\nAutolock=false\nLockOnResume=false\n",
        "plasma-welcomerc": "[General]\nLastSeenVersion=6.3.6\nShowUpdatePage=false\n",
    }

    def session_started(self):
        # ksmserver registers once plasma_session has started the shell and the autostart
        # folder.
        try:
            self.bus_call(self.env, "org.kde.ksmserver", "/KSMServer",
                          "org.freedesktop.DBus.Peer.Ping")
        except CommandFailed:
            return False
        return True

    def set_dark(self, dark):
        # What System Settings' Colours page runs.
        self.run(["plasma-apply-colorscheme", "BreezeDark" if dark else "BreezeLight"],
                 timeout=30)


class GtkThemeSession(SessionManager):
    """A desktop whose dark style is a GTK theme, chosen in its appearance settings."""

    dark_theme = ""

    def theme(self):
        raise NotImplementedError

    def set_theme(self, name):
        raise NotImplementedError

    def set_dark(self, dark):
        if not hasattr(self, "_light_theme"):
            self._light_theme = self.theme()
        self.set_theme(self.dark_theme if dark else self._light_theme)


class Xfce(GtkThemeSession):
    """Xfce 4.20. Debian ships no date and time settings for it: Ctrl+S says so."""

    name = "xfce"
    root = "xfce"
    desk = "xfce"
    command = ("xfce4-session",)
    calls_itself = "Xfwm4"
    settings_program = None
    dark_theme = "Adwaita-dark"
    # xfwm4 puts a window of its own on the AT-SPI desktop that says it is active, and Orca
    # 48 picks it over the clock's active frame at its start ("window").
    orca_starts_on_the_window_manager = True

    def session_started(self):
        # xfce4-session's state: 1 is idle, every client of the session started.
        try:
            out = self.bus_call(self.env, "org.xfce.SessionManager", "/org/xfce/SessionManager",
                                "org.xfce.Session.Manager.GetState")
        except CommandFailed:
            return False
        return re.search(r"\(uint32 1,\)", out) is not None

    def _xsettings(self, *args):
        return self.run(["xfconf-query", "-c", "xsettings", "-p", "/Net/ThemeName", *args])

    def theme(self):
        return self._xsettings().strip()

    def set_theme(self, name):
        self._xsettings("-s", name)


class Mate(GtkThemeSession):
    """MATE 1.26. Its settings daemon sets Xft/DPI to 100, so Qt programs come out a little
    larger than at 96 dpi."""

    name = "mate"
    root = "mate"
    desk = "mate"
    command = ("mate-session",)
    calls_itself = "Metacity (Marco)"
    settings_program = ("mate-time-admin",)
    # MATE's own dark theme, the one its Appearance preferences offer.
    dark_theme = "BlackMATE"
    schema = "org.mate.interface"

    def session_started(self):
        return self.gnome_session_running()

    def theme(self):
        return self.run(["gsettings", "get", self.schema, "gtk-theme"]).strip().strip("'")

    def set_theme(self, name):
        self.run(["gsettings", "set", self.schema, "gtk-theme", name])


class Cinnamon(Mate):
    """Cinnamon 6.4, its shell on muffin (software GL under Xvfb)."""

    name = "cinnamon"
    root = "cinnamon"
    desk = "cinnamon"
    command = ("cinnamon-session",)
    calls_itself = "Mutter (Muffin)"
    settings_program = ("cinnamon-settings", "calendar")
    dark_theme = "Adwaita-dark"
    schema = "org.cinnamon.desktop.interface"
    # Its shell crashes in about one start in three in the root: three starts would still
    # leave one test in 27 failed by it.
    start_attempts = 5

    def settings_processes(self):
        # cinnamon-settings renames itself (setproctitle) to its bare name, over the memory
        # that held its environment, the session's marker with it; in the root's own PID
        # namespace every process is the session's.
        return [int(pid) for pid in os.listdir("/proc")
                if pid.isdigit() and desktop._proc_cmdline(int(pid)) == "cinnamon-settings"]

    def close(self):
        # Nor can the final sweep find it by the marker.
        for pid in self.settings_processes():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        super().close()

    def session_started(self):
        # The shell fades the screen in after its own start; a window that comes up during
        # that may bring it down (seen twice in five starts), and the fade darkens the
        # screen. It says "running" (2) once the fade is over.
        if not super().session_started():
            return False
        try:
            out = self.bus_call(self.env, "org.Cinnamon", "/org/Cinnamon", "org.Cinnamon.GetRunState")
        except CommandFailed:
            return False
        return re.search(r"\(2,\)", out) is not None


SESSIONS = {session.name: session for session in (GnomeShellX11, GnomeShellWayland, Plasma,
                                                   Xfce, Mate, Cinnamon)}


# The helpers, run as children by RealSession.

def _remote_keyboard_main():
    """Types keysyms through Mutter's RemoteDesktop: one session for as long as this runs
    (the compositor ends it when its caller leaves the bus)."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, args=None, reply=None):
        return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                             GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, 10000, None)
    session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                   "CreateSession", reply="(o)").unpack()[0]
    interface = "org.gnome.Mutter.RemoteDesktop.Session"
    call(session, interface, "Start")

    def key(keysym, pressed):
        call(session, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))
    # The compositor drops the first key of a new remote session: a Shift that no one needs.
    shift = 0xffe1
    key(shift, True)
    key(shift, False)
    for line in sys.stdin:
        request = json.loads(line)
        try:
            keysyms = request["keysyms"]
            for keysym in keysyms:
                key(keysym, True)
            for keysym in reversed(keysyms):
                key(keysym, False)
            answer = {"typed": len(keysyms)}
        except Exception as error:
            answer = {"error": f"{type(error).__name__}: {error}"}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()
    return 0


def _portal_screenshot_main():
    """Takes screenshots through the desktop portal, without asking: the permission is
    granted first in the permission store, as a user's "Allow" there does."""
    import urllib.parse
    import uuid
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    # A program outside a sandbox has the empty application id.
    bus.call_sync("org.freedesktop.impl.portal.PermissionStore",
                  "/org/freedesktop/impl/portal/PermissionStore",
                  "org.freedesktop.impl.portal.PermissionStore", "SetPermission",
                  GLib.Variant("(sbssas)", ("screenshot", True, "screenshot", "", ["yes"])),
                  None, Gio.DBusCallFlags.NONE, 10000, None)
    sender = bus.get_unique_name()[1:].replace(".", "_")
    for line in sys.stdin:
        json.loads(line)
        token = "tindrel" + uuid.uuid4().hex
        handle = f"/org/freedesktop/portal/desktop/request/{sender}/{token}"
        loop = GLib.MainLoop()
        result = {}

        def on_response(_connection, _sender, _path, _interface, _signal, parameters):
            code, results = parameters.unpack()
            result.update(code=code, results=results)
            loop.quit()
        subscription = bus.signal_subscribe(
            "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response",
            handle, None, Gio.DBusSignalFlags.NO_MATCH_RULE, on_response)
        try:
            bus.call_sync("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                          "org.freedesktop.portal.Screenshot", "Screenshot",
                          GLib.Variant("(sa{sv})", ("", {
                              "handle_token": GLib.Variant("s", token),
                              "interactive": GLib.Variant("b", False)})),
                          None, Gio.DBusCallFlags.NONE, 30000, None)
            GLib.timeout_add_seconds(25, loop.quit)
            loop.run()
            if result.get("code") != 0:
                answer = {"error": f"the portal answered {result or 'nothing'}"}
            else:
                uri = result["results"]["uri"]
                answer = {"path": urllib.parse.unquote(urllib.parse.urlparse(uri).path)}
        except Exception as error:
            answer = {"error": f"{type(error).__name__}: {error}"}
        finally:
            bus.signal_unsubscribe(subscription)
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    helpers = {"remote-keyboard": _remote_keyboard_main,
               "portal-screenshot": _portal_screenshot_main}
    if sys.argv[1:2] and sys.argv[1] in helpers:
        sys.exit(helpers[sys.argv[1]]())
    print(f"usage: real_session.py {' | '.join(helpers)}", file=sys.stderr)
    sys.exit(2)
