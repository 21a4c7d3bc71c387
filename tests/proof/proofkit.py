"""Shared pieces of the proof runs: the e2e desktop, a title spy, and memory sampling."""

from __future__ import annotations

import os
import queue
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import desktop  # noqa: E402  (the e2e harness: Xvfb, openbox, D-Bus, cleanup)

def clock_env(start, speed=None, timestamp_file=None):
    """A program environment whose local clock starts at `start` in UTC."""
    env = desktop.faketime_env(start, speed=speed, timestamp_file=timestamp_file)
    env["TZ"] = "UTC"
    return env


class TitleSpy:
    """Every change of a window's _NET_WM_NAME as (monotonic time, title), read by
    `xprop -spy`, so that no title the program writes has to be caught by polling."""

    def __init__(self, session, window):
        self.lines: queue.Queue = queue.Queue()
        self.process = subprocess.Popen(
            ["xprop", "-spy", "-id", str(window.id), "-notype", "-f", "_NET_WM_NAME", "8u",
             "_NET_WM_NAME"],
            env=session.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            stdin=subprocess.DEVNULL, text=True, errors="replace", start_new_session=True)
        session.add_cleanup(self.stop)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            now = time.monotonic()
            line = line.rstrip("\n")
            prefix = '_NET_WM_NAME = "'
            if line.startswith(prefix) and line.endswith('"'):
                self.lines.put((now, line[len(prefix):-1].replace('\\"', '"')))
        self.lines.put((time.monotonic(), None))  # xprop ended: the window is gone

    def get(self, timeout):
        """The next (time, title); (time, None) once the window is gone; raises queue.Empty."""
        return self.lines.get(timeout=timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def memory_kib(pid):
    """{"Rss": kB, "Pss": kB, ...} from /proc/PID/smaps_rollup."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                values[parts[0].rstrip(":")] = int(parts[1])
    return values


def slope(points):
    """Least-squares slope of (x, y) points; 0 for fewer than two distinct x."""
    n = len(points)
    if n < 2:
        return 0.0
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    if sxx == 0:
        return 0.0
    return sum((x - mx) * (y - my) for x, y in points) / sxx


def report(name, **figures):
    """One line a person or a script can read: `proof <name> key=value ...`."""
    text = " ".join(f"{k}={v}" for k, v in figures.items())
    print(f"proof {name} {text}", flush=True)


def verdict(session, failures):
    """A check's exit status: every failure printed, and what the session swept up counts too."""
    if session.swept:
        failures = failures + [f"processes left behind: {session.swept}"]
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


def threads_of(pid):
    """What each thread of a process is doing, for a report on a hang: name, state, wait."""
    rows = []
    try:
        tids = sorted(os.listdir(f"/proc/{pid}/task"), key=int)
    except OSError:
        return rows
    for tid in tids:
        def read(name):
            try:
                with open(f"/proc/{pid}/task/{tid}/{name}") as f:
                    return f.read().strip()
            except OSError:
                return "?"
        state = read("stat").rsplit(")", 1)[-1].split()[:1]
        rows.append(f"{read('comm')}[{state[0] if state else '?'}:{read('wchan')}]")
    return rows
