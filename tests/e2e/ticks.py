"""Which second a clock shows, and when: a window's title watched with `xprop -spy`, every
change stamped with the wall clock as it arrives, and the compact count of a minimised
Tindrel read back into the local date and time it names."""

import ctypes
import datetime
import os
import re
import signal
import subprocess
import threading
import time

import desktop

TARGET = datetime.datetime(2000, 1, 1)
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    _libc.prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG


class TitleWatch:
    """Every title a window takes from now on, as (stamp, title), stamped with the wall
    clock as xprop reports it. The title the window has when the watch begins is left out:
    its stamp would be the start of the watch, not of the title."""

    def __init__(self, session, window):
        self._spy = subprocess.Popen(
            ["xprop", "-notype", "-spy", "-f", "_NET_WM_NAME", "8u", "_NET_WM_NAME",
             "-id", str(window.id)],
            env=session.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent, start_new_session=True)
        self._changes = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        first = True
        for line in self._spy.stdout:
            stamp = time.time()
            m = re.match(r'_NET_WM_NAME = "(.*)"\s*$', line.decode("utf-8", "replace"))
            if not m:
                continue
            if first:
                first = False
                continue
            with self._lock:
                self._changes.append((stamp, m.group(1)))

    def changes(self, until=None):
        """The changes so far, or those until the wall-clock time `until`, waiting for it."""
        if until is not None:
            time.sleep(max(0.0, until - time.time()))
        with self._lock:
            return [c for c in self._changes if until is None or c[0] <= until]

    def stop(self):
        self._spy.kill()
        self._spy.wait()
        self._reader.join(5)
        self._spy.stdout.close()


def watch_titles(session, windows, seconds):
    """For each window, [(stamp, title)] of every title it takes during `seconds`, all
    watched at once."""
    watches = [TitleWatch(session, w) for w in windows]
    try:
        end = time.time() + seconds
        return [w.changes(until=end) for w in watches]
    finally:
        for w in watches:
            w.stop()


def shown_time(title, after_2000=True):
    """The local date and time (naive) that a compact count names. "D:0 ..." is the last
    day of 1999 counting down or the first of 2000 counting up, hence `after_2000`."""
    m = re.fullmatch(r"D:(-?\d+)  H:(\d+)  M:(\d+)  S:(\d+)", title)
    if not m:
        raise AssertionError(f"not a compact count: {title!r}")
    days, h, mi, s = (int(g) for g in m.groups())
    if days < 0 or (days == 0 and after_2000):
        # Counting up: minus the days since, then the time of day.
        return TARGET + datetime.timedelta(days=-days, hours=h, minutes=mi, seconds=s)
    # Counting down: days, hours, minutes and seconds left until the target.
    return TARGET - datetime.timedelta(days=days, hours=h, minutes=mi, seconds=s)


def local_second(stamp, zone):
    """The local date and time (naive, whole seconds) of a wall-clock stamp in a zone."""
    return datetime.datetime.fromtimestamp(int(stamp // 1), zone).replace(tzinfo=None)


def seconds_problems(changes, expected, shown=shown_time):
    """What is wrong with a run of titles: each must name the second in which it appeared
    (expected(stamp) gives that second as the title should show it), and consecutive titles
    must have appeared in consecutive seconds. Returns a list of complaints."""
    problems = []
    previous = None
    for stamp, title in changes:
        second = int(stamp // 1)
        if shown(title) != expected(stamp):
            problems.append(f"{title!r} at {stamp:.3f} shows {shown(title)}, "
                            f"not {expected(stamp)}")
        if previous is not None and second - previous != 1:
            what = "repeated" if second == previous else f"{second - previous - 1} skipped"
            problems.append(f"{title!r} at {stamp:.3f}: {what} after the title of "
                            f"second {previous}")
        previous = second
    return problems


def busy_loops(session, count=None):
    """One busy loop on each core (or `count`), started in the session: stop them with
    app.stop()."""
    return [session.launch(["/bin/sh", "-c", "while :; do :; done"])
            for _ in range(count or os.cpu_count() or 1)]


def wait_for_second_start(before_ms=300):
    """Sleeps until the wall clock is early in a second, so that an event can be placed
    well before the next second begins."""
    while (time.time() % 1) * 1000 >= before_ms:
        time.sleep(0.01)


__all__ = ["TitleWatch", "watch_titles", "shown_time", "local_second", "seconds_problems", "busy_loops",
           "wait_for_second_start", "desktop"]
