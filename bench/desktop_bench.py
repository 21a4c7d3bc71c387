#!/usr/bin/env python3
"""Tindrel against xclock in one private X desktop (Xvfb, openbox, a session bus):
start-up until the window is mapped, memory after 10 s, CPU time and wakeups over a span
of ticking shown and again minimised, and which of Tindrel's threads wake up and why.
Prints the results as JSON; bench/report.py turns them into docs/performance.md.
"""

from __future__ import annotations

import argparse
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

XCLOCK = ["xclock", "-digital", "-update", "1"]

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


# Start-up: from the moment of launch until the X server maps the window.

def time_to_map(session, mapwatch, argv, env=None):
    watcher = subprocess.Popen([mapwatch], env=session.env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    try:
        if watcher.stdout.readline().strip() != "ready":
            raise RuntimeError("mapwatch did not start")
        launched = time.monotonic()
        app = session.launch(argv, env=env)
        line = watcher.stdout.readline().split()
        if len(line) < 2 or line[0] != "mapped":
            raise RuntimeError(f"{argv[0]}: no window was mapped")
        return app, (float(line[1]) - launched) * 1000
    finally:
        watcher.stdin.close()
        watcher.wait(10)


def measure_start(session, mapwatch, programs, count):
    results = {name: [] for name in programs}
    order = list(programs)
    for i in range(count + 1):  # the first round only warms the caches
        for name in (order if i % 2 == 0 else order[::-1]):
            app, ms = time_to_map(session, mapwatch, programs[name])
            app.stop()
            app.wait_exit(10)
            if i > 0:
                results[name].append(ms)
    return results


def measure_running(session, programs, titles, runs, settle, span):
    """Memory after `settle` s; CPU and wakeups over `span` s shown, then minimised."""
    results = {name: {"memory": [], "shown": [], "minimised": []} for name in programs}
    order = list(programs)
    for run in range(runs):
        names = order if run % 2 == 0 else order[::-1]
        apps, windows = {}, {}
        started = time.monotonic()
        for name in names:
            apps[name] = session.launch(programs[name])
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
            app, ms = time_to_map(session, mapwatch, argv, env)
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
    args = parser.parse_args()

    programs = {"Tindrel": [args.tindrel], "xclock": XCLOCK}
    titles = {"Tindrel": "Tindrel", "xclock": "xclock"}
    result = {"settings": vars(args)}
    with desktop.Session() as session:
        log("start-up...")
        result["start_ms"] = measure_start(session, args.mapwatch, programs, args.starts)
        log("running, shown and minimised...")
        running = measure_running(session, programs, titles, args.runs, args.settle, args.span)
        result["running"] = running
        log("variants...")
        variants = [(label, [args.tindrel], env) for label, env in VARIANTS]
        variants += [(label, [path], {}) for label, path in
                     (item.split("=", 1) for item in args.also)]
        result["variants"] = measure_variants(session, args.mapwatch, variants,
                                              args.variant_starts, 3.0, args.variant_span)
        result["session_processes"] = [cmd for _, cmd in session.leftovers()]
    json.dump(result, sys.stdout, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
