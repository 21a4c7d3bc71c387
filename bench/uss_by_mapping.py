#!/usr/bin/env python3
"""Where Tindrel's private memory goes, against the bare Qt window: both started side by
side in one private X desktop (Xvfb, openbox, a session bus), as bench/desktop_bench.py
starts them, and after SETTLE s each one's Private_Clean + Private_Dirty from
/proc/PID/smaps, mapping by mapping (a file, [heap], [stack], [anon] for the nameless ones).
A file page that no other process maps counts as private: a library only the clock touches
costs what it touched of it. Prints one table, the median of the runs, largest difference first.

    bench/uss_by_mapping.py --tindrel PROGRAM --qt-floor BARE_WINDOW [--runs 3] [--settle 8]
"""

from __future__ import annotations

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "proof"))

from proofkit import desktop  # noqa: E402  (the e2e desktop harness)

TITLES = {"Tindrel": "Tindrel", "bare Qt window": "Qt floor"}


def private_kib(pid):
    """{mapping name: private kB} from /proc/PID/smaps."""
    found = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and not fields[0].endswith(":"):
                path = fields[5] if len(fields) > 5 else ""
                name = os.path.basename(path) if path.startswith("/") else (path or "[anon]")
            elif fields[0] in ("Private_Clean:", "Private_Dirty:"):
                found[name] = found.get(name, 0) + int(fields[1])
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tindrel", required=True)
    parser.add_argument("--qt-floor", required=True, help="the bare Qt window (bench/qt_floor.cpp)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=8.0)
    args = parser.parse_args()

    programs = {"Tindrel": args.tindrel, "bare Qt window": args.qt_floor}
    readings = {name: [] for name in programs}
    with desktop.Session() as session:
        for run in range(args.runs):
            names = list(programs) if run % 2 == 0 else list(programs)[::-1]
            started = time.monotonic()
            apps = {name: session.launch([programs[name]]) for name in names}
            for name in names:
                apps[name].wait_window(TITLES[name], timeout=30)
            time.sleep(max(0.0, started + args.settle - time.monotonic()))
            for name in names:
                readings[name].append(private_kib(apps[name].pid))
            for app in apps.values():
                app.stop()
                app.wait_exit(10)

    def median(name, mapping):
        return statistics.median(r.get(mapping, 0) for r in readings[name])
    mappings = {m for rs in readings.values() for r in rs for m in r}
    rows = [(m, median("Tindrel", m), median("bare Qt window", m)) for m in mappings]
    rows.sort(key=lambda r: (-(r[1] - r[2]), r[0]))
    total = [statistics.median(sum(r.values()) for r in readings[n]) for n in programs]
    print(f"{'mapping':40} {'Tindrel':>8} {'bare':>8} {'diff':>8}   (kB, private)")
    for mapping, ours, bare in rows:
        if ours or bare:
            print(f"{mapping[:40]:40} {ours:8.0f} {bare:8.0f} {ours - bare:+8.0f}")
    print(f"{'USS':40} {total[0]:8.0f} {total[1]:8.0f} {total[0] - total[1]:+8.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
