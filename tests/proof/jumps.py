#!/usr/bin/env python3
"""Clock jumps: while the clock runs, its system clock is moved back and forth across
midnight 2000, also by decades. At the next tick the minimised window's title, and the
labels read over the accessibility bus, show the new time's mode, heading and count.

    jumps.py PROGRAM                  # a handful of jumps (~1 min)
    jumps.py PROGRAM --random 40      # and forty more to random instants 1970..2099
"""

from __future__ import annotations

import argparse
import datetime as dt
import os
import queue
import random
import re
import sys
import time

import clocktext
import proofkit
from proofkit import desktop

# Each a jump from wherever the clock is; the last one runs across midnight on its own.
JUMPS = [
    "2000-01-01 00:00:10",   # forwards across midnight
    "1999-12-31 23:59:30",   # and back again
    "1975-05-05 05:05:05",   # decades back
    "2042-02-02 02:02:02",   # decades forward
    "2000-03-15 09:05:07",
    "1999-12-31 23:59:57",   # then over midnight without a jump
]

MONTHS = {m: i + 1 for i, m in enumerate(
    ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"])}
DATE_LINE = re.compile(r"\w+, (\w{3}) (\d+) (\d{4})  -  (\d\d):(\d\d):(\d\d)")


def labels_reading(session, app):
    """The reading shown by the date line, if the heading and the count line agree with it."""
    tree = session.accessible_tree(pid=app.pid)
    names = [n["name"] for n in desktop.walk(tree) if n["role"] == "label"]
    for name in names:
        m = DATE_LINE.fullmatch(name)
        if m:
            month, day, year, h, mi, s = m.groups()
            shown = dt.datetime(int(year), MONTHS[month], int(day), int(h), int(mi), int(s))
            if clocktext.heading(shown) in names and clocktext.count_line(shown) in names:
                return shown
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--random", type=int, default=0, help="extra jumps to random instants")
    parser.add_argument("--seed", type=int, default=2000)
    parser.add_argument("--tick-timeout", type=float, default=10.0)
    args = parser.parse_args()

    jumps = list(JUMPS)
    rng = random.Random(args.seed)
    first, last = dt.datetime(1970, 1, 2), dt.datetime(2099, 12, 31)
    for _ in range(args.random):
        when = first + dt.timedelta(seconds=rng.randrange(int((last - first).total_seconds())))
        jumps.insert(-1, f"{when:%Y-%m-%d %H:%M:%S}")
    failures = []

    with desktop.Session(accessibility=True) as session:
        clock_file = os.path.join(session.dir, "faketime.rc")
        env = proofkit.clock_env("1999-12-31 23:59:50", timestamp_file=clock_file)
        env["LC_ALL"] = "C.UTF-8"   # a date line this script can read back
        app = session.launch([args.program], env=env, accessibility=True)
        window = app.wait_window("Tindrel", timeout=30)
        spy = proofkit.TitleSpy(session, window)
        window.minimise()
        latencies = []

        for target in jumps:
            jumped_to = dt.datetime.fromisoformat(target)
            # An offset from the real clock: a new "@" date would count from the
            # program's start, not from the moment of the jump.
            offset = (jumped_to.replace(tzinfo=dt.timezone.utc).timestamp() - time.time())
            with open(clock_file, "w") as f:
                f.write(f"{round(offset):+d}\n")
            written = time.monotonic()

            def expected_range(at):
                return (jumped_to - dt.timedelta(seconds=2),
                        jumped_to + dt.timedelta(seconds=at - written + 2))

            # The title: the first one of the new time comes at the next tick; at most one
            # title of the old time (a tick already under way) may come before it.
            stale = 0
            deadline = written + args.tick_timeout
            reading = None
            while reading is None:
                try:
                    seen_at, title = spy.get(timeout=max(0.0, deadline - time.monotonic()))
                except queue.Empty:
                    failures.append(f"jump to {target}: no title of the new time within "
                                    f"{args.tick_timeout} s")
                    break
                if title is None:
                    failures.append(f"jump to {target}: the window went away")
                    break
                reading = clocktext.reading_within(title, *expected_range(seen_at))
                if reading is None:
                    stale += 1
            if reading is None:
                break
            latencies.append(seen_at - written)
            if stale > 1:
                failures.append(f"jump to {target}: {stale} titles of the old time came "
                                f"before the new one")

            # The labels: heading, count line and date line of one reading of the new time.
            def labels():
                shown = labels_reading(session, app)
                low, high = expected_range(time.monotonic())
                return shown if shown is not None and low <= shown <= high else None
            try:
                desktop.wait_for(labels, timeout=args.tick_timeout,
                                 what=f"labels that show {target}")
            except desktop.WaitTimeout as error:
                failures.append(str(error))

        # The last jump lands three seconds before 2000: the titles run over midnight.
        if not failures:
            def crossed():
                _, title = spy.get(timeout=args.tick_timeout)
                return title is not None and clocktext.readings_of_title(title)[-1:] and \
                    clocktext.readings_of_title(title)[-1] >= clocktext.TARGET
            try:
                desktop.wait_for(crossed, timeout=args.tick_timeout,
                                 what="a title of the year 2000 after the run over midnight")
            except (desktop.WaitTimeout, queue.Empty) as error:
                failures.append(f"over midnight: {error}")

        proofkit.report("jumps", jumps=len(jumps),
                        slowest_title_s=f"{max(latencies, default=0):.2f}",
                        median_title_s=f"{sorted(latencies)[len(latencies) // 2]:.2f}"
                        if latencies else "-")
        if not app.running():
            failures.append(f"the clock ended with status {app.process.returncode}")
    return proofkit.verdict(session, failures)


if __name__ == "__main__":
    sys.exit(main())
