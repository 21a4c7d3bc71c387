#!/usr/bin/env python3
"""Tindrel against xclock in one private X desktop (Xvfb, openbox, a session bus):
start-up until the window is mapped, memory after 10 s, CPU time and wakeups over a span
of ticking shown and again minimised, and which of Tindrel's threads wake up and why; the
same for a bare Qt window ticking on a plain QTimer and for GNOME Clocks. Then the tick
phase: when each title change arrives after the second it names begins, for both builds
of Tindrel and the bare Qt window, idle and with every core busy.
Prints the results as JSON; bench/report.py turns them into docs/performance.md.

With --start-only: the start-up (and where the window goes after it is shown, --follow) and
the memory of Tindrel and the bare Qt window alone, on each window manager and desk of
tests/e2e/desktop.py given (--window-manager, --desk, --every-desk), each in a session of
its own; bench/desks.sh runs it in either Debian release and bench/report.py --desks makes
the table.
"""

from __future__ import annotations

import argparse
import calendar
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "proof"))

import proofkit  # noqa: E402  (/proc readings; it brings the e2e desktop harness along)
from proofkit import desktop  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import ticks  # noqa: E402  (title watch and the compact count read back)

XCLOCK = ["xclock", "-digital", "-update", "1"]
GNOME_CLOCKS = ["gnome-clocks"]
# Every clock of a phase measurement shows UTC, so a title names one second since the epoch.
PHASE_ENV = {"TZ": "UTC", "LC_ALL": "en_US.UTF-8", "LANG": "en_US.UTF-8"}
WINESERVER = "/usr/lib/wine/wineserver64"

# Environments of Tindrel that show where its wakeups come from, each against the default.
VARIANTS = [
    ("as started on a desktop", {}),
    ("QT_NO_GLIB=1", {"QT_NO_GLIB": "1"}),
    ("no session bus", {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}),
    ("QT_ACCESSIBILITY=0", {"QT_ACCESSIBILITY": "0"}),
    ("accessibility bridge forced on", {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}),
    ("QT_XCB_NO_MITSHM=1", {"QT_XCB_NO_MITSHM": "1"}),
    ("QT_NO_GLIB=1, QT_XCB_NO_MITSHM=1, no session bus", {
        "QT_NO_GLIB": "1", "QT_XCB_NO_MITSHM": "1",
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}),
]


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# What /proc tells of a process.

def memory_kib(pid):
    # File pages (the libraries' code) count in PSS and USS only as far as no other
    # process maps them too; anonymous memory is the clock's own.
    v = proofkit.memory_kib(pid)
    return {"rss": v["Rss"], "pss": v["Pss"], "pss_anon": v.get("Pss_Anon", 0),
            "uss": v.get("Private_Clean", 0) + v.get("Private_Dirty", 0)}


def threads(pid):
    """{tid: (name, cpu ns, voluntary switches, involuntary switches)} of every thread."""
    found = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{base}/comm") as f:
                name = f.read().strip()
            with open(f"{base}/schedstat") as f:
                cpu_ns = int(f.read().split()[0])
            vol = invol = 0
            with open(f"{base}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        vol = int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        invol = int(line.split()[1])
            found[int(tid)] = (name, cpu_ns, vol, invol)
        except OSError:
            continue  # the thread ended while we looked
    return found


def delta(before, after, seconds):
    """CPU ms per minute, wakeups per second in all, and wakeups per second per thread."""
    cpu = vol = 0
    per_thread = {}
    for tid, (name, cpu_ns, v, _) in after.items():
        _, cpu0, v0, _ = before.get(tid, (name, 0, 0, 0))
        cpu += cpu_ns - cpu0
        vol += v - v0
        per_thread[name] = per_thread.get(name, 0) + (v - v0) / seconds
    return {"cpu_ms_per_min": cpu / 1e6 * 60 / seconds, "wakeups_per_s": vol / seconds,
            "threads": {k: round(v, 2) for k, v in sorted(per_thread.items())}}


# Start-up: from the moment of launch until the program's window is on the screen (mapped,
# and in its frame where the window manager gives it one).

def time_to_map(session, mapwatch, argv, env=None, follow_ms=0):
    """The program started, and ms until its first window is on the screen; with
    `follow_ms`, also where that window was from then on, as long as it was on the screen
    and inside its frame: [(ms after the map, (x, y) of the client area, frame (x, y,
    width, height))]. (A window manager may first map a window in a frame it has not yet
    placed or sized, KWin in a 1 x 1 one at 0, 0; those states are not counted.)"""
    watcher = subprocess.Popen([mapwatch, *(["--follow", str(follow_ms)] if follow_ms else [])],
                               env=session.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True)
    try:
        if watcher.stdout.readline().strip() != "ready":
            raise RuntimeError("mapwatch did not start")
        launched = time.monotonic()
        app = session.launch(argv, env=env)
        watcher.stdin.write(f"pid {app.pid}\n")
        watcher.stdin.flush()
        line = watcher.stdout.readline().split()
        if len(line) < 2 or line[0] != "mapped":
            raise RuntimeError(f"{argv[0]}: no window was mapped")
        mapped = float(line[1])
        places = []
        if follow_ms:
            for line in watcher.stdout:
                fields = line.split()
                if fields[:1] == ["followed"]:
                    break
                if fields[:1] != ["at"]:
                    continue
                t, (x, y, w, h, fx, fy, fw, fh, viewable) = float(fields[1]), map(int, fields[2:])
                framed = fx <= x and fy <= y and x + w <= fx + fw and y + h <= fy + fh
                if viewable and framed:
                    places.append(((t - mapped) * 1000, (x, y), (fx, fy, fw, fh)))
        return app, (mapped - launched) * 1000, places
    finally:
        watcher.stdin.close()
        watcher.wait(10)


def moves(places):
    """How far the window went after it was first seen in its frame: the largest distance
    of its client area and of its frame from where they were first, in pixels."""
    if not places:
        return None
    _, (x0, y0), (fx0, fy0, _, _) = places[0]
    return max(max(abs(x - x0), abs(y - y0), abs(fx - fx0), abs(fy - fy0))
               for _, (x, y), (fx, fy, _, _) in places)


def measure_start(session, mapwatch, programs, count, follow_ms=0):
    """{name: [ms]} of `count` starts of each program, alternating which goes first, after a
    round that only warms the caches, and {name: [places]} of each start, the window's places
    after it was shown (time_to_map; empty lists when not followed, `follow_ms` 0)."""
    results = {name: [] for name in programs}
    followed = {name: [] for name in programs}
    order = list(programs)
    for i in range(count + 1):
        for name in (order if i % 2 == 0 else order[::-1]):
            app, ms, places = time_to_map(session, mapwatch, *programs[name], follow_ms=follow_ms)
            app.stop()
            app.wait_exit(10)
            if i > 0:
                results[name].append(ms)
                followed[name].append(places)
    return results, followed


def measure_running(session, programs, titles, runs, settle, span):
    """Memory after `settle` s; CPU and wakeups over `span` s shown, then minimised."""
    results = {name: {"memory": [], "shown": [], "minimised": []} for name in programs}
    order = list(programs)
    for run in range(runs):
        names = order if run % 2 == 0 else order[::-1]
        apps, windows = {}, {}
        started = time.monotonic()
        for name in names:
            apps[name] = session.launch(*programs[name])
        for name in names:
            windows[name] = apps[name].wait_window(titles[name], timeout=30)
        time.sleep(max(0.0, started + settle - time.monotonic()))
        for name in names:
            results[name]["memory"].append(memory_kib(apps[name].pid))
        for phase in ("shown", "minimised"):
            if phase == "minimised":
                for name in names:
                    windows[name].minimise()
            before = {name: threads(apps[name].pid) for name in names}
            t0 = time.monotonic()
            time.sleep(span)
            seconds = time.monotonic() - t0
            for name in names:
                results[name][phase].append(delta(before[name], threads(apps[name].pid), seconds))
        for name in names:
            apps[name].stop()
        log(f"run {run + 1}/{runs} done")
    return results


def measure_variants(session, mapwatch, variants, starts, settle, span):
    """Each variant of Tindrel alone: start-up, then wakeups shown and minimised."""
    out = []
    for label, argv, env in variants:
        start_ms = []
        for _ in range(starts):
            app, ms, _ = time_to_map(session, mapwatch, argv, env)
            app.stop()
            start_ms.append(ms)
        app = session.launch(argv, env=env)
        window = app.wait_window("Tindrel", timeout=30)
        time.sleep(settle)
        row = {"variant": label, "start_ms": statistics.median(start_ms),
               "memory": memory_kib(app.pid)}
        for phase in ("shown", "minimised"):
            if phase == "minimised":
                window.minimise()
            before = threads(app.pid)
            t0 = time.monotonic()
            time.sleep(span)
            after = threads(app.pid)
            row[phase] = delta(before, after, time.monotonic() - t0)
        row["thread_names"] = sorted(name for name, *_ in after.values())
        app.stop()
        out.append(row)
        log(f"variant {label!r} done")
    return out


# Tick phase: when each title arrives after the second it names begins.

def tindrel_second(title):
    """The second since the epoch that a minimised Tindrel's title names (in UTC)."""
    return calendar.timegm(ticks.shown_time(title).timetuple())


def phase_summary(changes, second_of):
    """Median, 95th percentile and maximum ms after the second begins; seconds skipped and
    repeated on screen; titles that did not appear in the second they name."""
    phases, skipped, repeated, wrong, previous = [], 0, 0, 0, None
    for stamp, title in changes:
        try:
            shown = second_of(title)
        except (AssertionError, ValueError):
            continue  # not a count: the window was not minimised yet
        phase = (stamp - shown) * 1000
        phases.append(phase)
        wrong += not 0 <= phase < 1000
        if previous is not None:
            skipped += max(0, shown - previous - 1)
            repeated += shown <= previous
        previous = shown
    if len(phases) < 2:
        return {"titles": len(phases)}
    return {"titles": len(phases), "median_ms": statistics.median(phases),
            "p95_ms": statistics.quantiles(phases, n=20)[18], "max_ms": max(phases),
            "skipped": skipped, "repeated": repeated, "wrong_second": wrong}


def measure_phase(session, clocks, span):
    """Each clock minimised, all at once: `span` s idle, then `span` s with a busy loop on
    every core."""
    apps, windows = {}, {}
    for name, (argv, env, title, _) in clocks.items():
        apps[name] = session.launch(argv, env={**PHASE_ENV, **env})
        windows[name] = apps[name].wait_window(title, timeout=120)
    for name, window in windows.items():
        window.minimise()
        second_of = clocks[name][3]

        def counting(w=window, second_of=second_of):
            try:
                second_of(w.title())
                return True
            except (AssertionError, ValueError):
                return False
        desktop.wait_for(counting, timeout=30, what=f"{name}'s minimised title")
    result = {}
    for load in ("idle", "busy"):
        loops = ticks.busy_loops(session) if load == "busy" else []
        log(f"tick phase, {load}, {span:.0f} s...")
        try:
            watched = ticks.watch_titles(session, list(windows.values()), span)
        finally:
            for loop in loops:
                loop.stop()
        result[load] = {name: phase_summary(changes, clocks[name][3])
                        for name, changes in zip(windows, watched)}
    for app in apps.values():
        app.stop()
    return result


def phase_clocks(args):
    clocks = {"Tindrel (Linux)": ([args.tindrel], {}, "Tindrel", tindrel_second)}
    if args.tindrel_exe:
        clocks["Tindrel.exe (64-bit Wine)"] = (
            [args.wine_run, args.wineprefix, args.tindrel_exe], {}, "Tindrel", tindrel_second)
    if args.qt_floor:
        clocks["bare Qt window, QTimer"] = ([args.qt_floor], {}, "Qt floor", int)
    for label, path in (item.split("=", 1) for item in args.phase_also):
        clocks[label] = ([path], {}, "Tindrel", tindrel_second)
    for label, path in (item.split("=", 1) for item in args.phase_also_exe):
        clocks[label] = ([args.wine_run, args.wineprefix, path], {}, "Tindrel", tindrel_second)
    return clocks


# The Debian package of each window manager of the harness, for its version.
WINDOW_MANAGER_PACKAGES = {"kwin": "kwin-x11", "mutter-wayland": "mutter"}


def package_version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                         text=True).stdout
    return out or None


def release():
    """The Debian release this runs in, by its code name (bookworm, trixie)."""
    with open("/etc/os-release") as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip()
    return "?"


def load_average():
    with open("/proc/loadavg") as f:
        return [float(v) for v in f.read().split()[:3]]


def start_on(place, args, programs, titles, starting):
    """Start-up (and moves after the map) and memory of the programs on one window manager
    or desk, in a session of its own."""
    kind, name = place
    with desktop.Session(**{kind: name}) as session:
        if args.desktop:
            session.env["XDG_CURRENT_DESKTOP"] = args.desktop
        wm = session.window_manager.name
        row = {"name": name, "kind": kind, "window_manager": wm,
               "version": package_version(WINDOW_MANAGER_PACKAGES.get(wm, wm)),
               "qt": package_version("libqt6core6t64") or package_version("libqt6core6"),
               "load_before": load_average()}
        log(f"{name}: start-up...")
        row["start_ms"], row["places"] = measure_start(session, args.mapwatch, starting,
                                                       args.starts, args.follow)
        row["moved_px"] = {program: [moves(p) for p in starts]
                           for program, starts in row["places"].items()}
        log(f"{name}: running...")
        row["running"] = measure_running(session, programs, titles, args.runs, args.settle,
                                         args.span)
        # Each other build of the clock beside the bare window alone, as the first was: two
        # builds running at once would share the pages of Qt that only the clock touches.
        for label in starting.keys() - programs.keys():
            alone = {label: starting[label], **{n: p for n, p in programs.items() if n != "Tindrel"}}
            row["running"][label] = measure_running(
                session, alone, {**titles, label: titles["Tindrel"]}, args.runs, args.settle,
                args.span)[label]
        row["load_after"] = load_average()
    return row


def median_of(rows, key):
    return statistics.median(r[key] for r in rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tindrel", required=True)
    parser.add_argument("--mapwatch", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--starts", type=int, default=8)
    parser.add_argument("--settle", type=float, default=10.0)
    parser.add_argument("--span", type=float, default=60.0)
    parser.add_argument("--variant-span", type=float, default=10.0)
    parser.add_argument("--variant-starts", type=int, default=3)
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=PROGRAM",
                        help="another build of the clock to measure beside the variants")
    parser.add_argument("--start-also", action="append", default=[], metavar="LABEL=PROGRAM",
                        help="another build of the clock whose start-up to measure in the "
                             "same rounds as the others (with --start-only, its memory too, read "
                             "beside the bare window alone)")
    parser.add_argument("--qt-floor", help="the bare Qt window (bench/qt_floor.cpp)")
    parser.add_argument("--tindrel-exe", help="Tindrel.exe, run with --wine-run in --wineprefix")
    parser.add_argument("--wine-run")
    parser.add_argument("--wineprefix")
    parser.add_argument("--phase-span", type=float, default=600.0)
    parser.add_argument("--phase-also", action="append", default=[], metavar="LABEL=PROGRAM",
                        help="another Linux build whose tick phase to measure beside")
    parser.add_argument("--phase-also-exe", action="append", default=[], metavar="LABEL=EXE",
                        help="another Tindrel.exe whose tick phase to measure beside")
    parser.add_argument("--desktop", metavar="XDG_CURRENT_DESKTOP",
                        help="the desktop every program is started on, as its session names it "
                             "(Qt loads that desktop's platform theme: GNOME, the GTK3 one)")
    parser.add_argument("--window-manager", action="append", default=[],
                        choices=list(desktop.WINDOW_MANAGERS), metavar="NAME",
                        help="the window manager to start on, alone (Qt's generic theme): "
                             + ", ".join(desktop.WINDOW_MANAGERS) + "; openbox by default. "
                             "Given again, or with --desk, each one is a session of its own "
                             "(--start-only)")
    parser.add_argument("--desk", action="append", default=[], choices=list(desktop.DESKS),
                        metavar="NAME",
                        help="a whole desk of tests/e2e/desktop.py to start on, its session's "
                             "variables and Qt theme with its window manager: "
                             + ", ".join(desktop.DESKS))
    parser.add_argument("--every-desk", action="store_true",
                        help="every window manager, then every desk, each a session of its own")
    parser.add_argument("--follow", type=float, default=0, metavar="MS",
                        help="with --start-only: after each map, watch for MS milliseconds "
                             "whether the window moves")
    parser.add_argument("--start-only", action="store_true",
                        help="only the start-up and the memory, of Tindrel and the bare Qt window")
    parser.add_argument("--phase-only", action="store_true",
                        help="only the tick phase (to measure another build)")
    args = parser.parse_args()

    programs = {"Tindrel": ([args.tindrel], None), "xclock": (XCLOCK, None)}
    titles = {"Tindrel": "Tindrel", "xclock": "xclock"}
    if args.qt_floor:
        programs["bare Qt window"] = ([args.qt_floor], None)
        titles["bare Qt window"] = "Qt floor"
    programs["GNOME Clocks"] = (GNOME_CLOCKS, {"GTK_USE_PORTAL": "0"})
    titles["GNOME Clocks"] = "Clocks"
    if args.start_only:
        programs = {name: programs[name] for name in ("Tindrel", "bare Qt window") if name in programs}
    result = {"settings": vars(args), "release": release()}
    places = [("window_manager", name) for name in args.window_manager]
    places += [("desk", name) for name in args.desk]
    if args.every_desk:
        places = ([("window_manager", name) for name in desktop.WINDOW_MANAGERS]
                  + [("desk", name) for name in desktop.DESKS])
    if len(places) > 1 and not args.start_only:
        parser.error("more than one window manager or desk needs --start-only")
    places = places or [("window_manager", "openbox")]
    starting = dict(programs)
    for label, path in (item.split("=", 1) for item in args.start_also):
        starting[label] = ([path], None)
    if args.start_only:
        result["desks"] = [start_on(place, args, programs, titles, starting) for place in places]
        json.dump(result, sys.stdout, indent=1)
        return 0
    kind, name = places[0]
    with desktop.Session(**{kind: name}) as session:
        if args.desktop:
            session.env["XDG_CURRENT_DESKTOP"] = args.desktop
        if args.wineprefix:
            session.add_cleanup(lambda: subprocess.run(
                [WINESERVER, "-k"], env={**os.environ, "WINEPREFIX": args.wineprefix},
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, timeout=30))
        if args.phase_only:
            result["phase"] = measure_phase(session, phase_clocks(args), args.phase_span)
            json.dump(result, sys.stdout, indent=1)
            return 0
        log("start-up...")
        result["start_ms"], _ = measure_start(session, args.mapwatch, starting, args.starts)
        log("running, shown and minimised...")
        running = measure_running(session, programs, titles, args.runs, args.settle, args.span)
        result["running"] = running
        log("variants...")
        variants = [(label, [args.tindrel], env) for label, env in VARIANTS]
        variants += [(label, [path], {}) for label, path in
                     (item.split("=", 1) for item in args.also)]
        result["variants"] = measure_variants(session, args.mapwatch, variants,
                                              args.variant_starts, 3.0, args.variant_span)
        result["phase"] = measure_phase(session, phase_clocks(args), args.phase_span)
        result["session_processes"] = [cmd for _, cmd in session.leftovers()]
    json.dump(result, sys.stdout, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
