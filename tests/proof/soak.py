#!/usr/bin/env python3
"""Soak: the clock runs minimised through a sped-up stretch of simulated time, then shown
for a while. Every title it writes while minimised is read and checked against an
independently computed compact count, and its memory is sampled: it must stay flat, tick
after tick, minimised and shown. Accessibility is on, as on a screen reader's desk, so that
each tick also goes out over the accessibility bus.

    soak.py PROGRAM                      # one simulated hour across midnight 2000 (~1 min)
    soak.py PROGRAM --hours 24 --start "1999-12-31 12:00:00" --shown 600
                                         # a simulated day minimised (~15 min), 10 min shown
"""

from __future__ import annotations

import argparse
import datetime as dt
import queue
import sys
import time

import clocktext
import proofkit
from proofkit import desktop


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--start", default="1999-12-31 23:30:00")
    parser.add_argument("--hours", type=float, default=1.0)
    parser.add_argument("--speed", type=int, default=100)
    parser.add_argument("--lag", type=float, default=3.0,
                        help="real seconds a title may trail the simulated clock")
    parser.add_argument("--max-bytes-per-tick", type=float, default=4.0,
                        help="growth of anonymous memory per tick, after the first tenth of "
                             "the run, taken for a leak")
    parser.add_argument("--shown", type=float, default=30.0,
                        help="real seconds the window is then shown, its memory sampled")
    parser.add_argument("--samples", help="write the memory samples here, as CSV")
    args = parser.parse_args()

    start = dt.datetime.fromisoformat(args.start)
    simulated = dt.timedelta(hours=args.hours)
    end = start + simulated
    failures = []

    with desktop.Session(accessibility=True) as session:
        launched = time.monotonic()
        app = session.launch([args.program], env=proofkit.clock_env(args.start, args.speed),
                             accessibility=True)
        window = app.wait_window("Tindrel", timeout=30)
        spy = proofkit.TitleSpy(session, window)
        window.minimise()

        # The program's clock started at `start` when libfaketime came up in it: no earlier
        # than `launched`, and no later than the first title shows (`started`, once known).
        started = None

        def simulated_at(at, since):
            return start + dt.timedelta(seconds=(at - since) * args.speed)

        tolerance_late = dt.timedelta(seconds=args.lag * args.speed)
        readings, samples = [], []
        last = None
        titles = 0
        modes = set()
        next_sample = time.monotonic()
        deadline = launched + simulated.total_seconds() / args.speed * 3 + 60
        while True:
            now = time.monotonic()
            if now >= next_sample:
                if not app.running():
                    failures.append(f"the program ended (status {app.process.returncode})")
                    break
                samples.append((now, proofkit.memory_kib(app.pid)))
                next_sample = now + 1.0
            if now > deadline:
                failures.append("the simulated time ran out before its end was shown")
                break
            try:
                seen_at, title = spy.get(timeout=0.2)
            except queue.Empty:
                continue
            if title is None:
                failures.append("the window went away")
                break
            if title == "Tindrel" and not readings:
                continue  # minimised before the first tick that saw it
            titles += 1
            # The title can trail the clock a little, never lead it.
            latest = simulated_at(seen_at, launched) + dt.timedelta(seconds=2)
            earliest = simulated_at(seen_at, started or launched) - tolerance_late
            reading = clocktext.reading_within(title, earliest, latest, last)
            if reading is None:
                failures.append(f"title {title!r} seen at simulated {latest:%F %T} or a little "
                                f"before is no compact count of the time then")
                if len(failures) > 5:
                    break
                continue
            if started is None:
                started = seen_at - (reading - start).total_seconds() / args.speed
            if last is not None and reading < last:
                failures.append(f"title went back from {last} to {reading}")
                if len(failures) > 5:
                    break
            modes.add(clocktext.heading(reading))
            if reading != last:
                readings.append((reading, seen_at))
            last = reading
            if reading >= end:
                break

        # Memory after the first tenth of the run, against ticks: while minimised each
        # simulated second shown is one. A leak shows in the anonymous memory (heap,
        # stacks); the resident size also counts the libraries' pages as code is first
        # run, midnight 2000 for one.
        minimised_s = (readings[-1][1] - readings[0][1]) if len(readings) > 1 else 0
        ticks_per_s = (len(readings) - 1) / minimised_s if minimised_s else 1.0

        def growth_of(points, field):
            points = [(t * ticks_per_s, m[field]) for t, m in points]
            settled = points[len(points) // 10:]
            if len(settled) < 2:
                return 0, 0.0
            return settled[-1][1] - settled[0][1], proofkit.slope(settled) * 1024
        minimised = [(t - launched, m) for t, m in samples]
        growth, per_tick = growth_of(minimised, "Anonymous")
        rss_growth, rss_per_tick = growth_of(minimised, "Rss")

        # Then shown: the title stays the program's name, the labels still change each tick.
        shown = []
        if args.shown > 0 and app.running():
            window.restore()
            shown_until = time.monotonic() + args.shown
            while time.monotonic() < shown_until and app.running():
                shown.append((time.monotonic(), proofkit.memory_kib(app.pid)))
                time.sleep(1.0)
        shown_growth, shown_per_tick = growth_of(shown, "Anonymous")
        if args.samples:
            with open(args.samples, "w") as f:
                f.write("simulated_s,rss_kib,anonymous_kib\n")
                for t, m in samples:
                    f.write(f"{(t - launched) * args.speed:.0f},{m['Rss']},{m['Anonymous']}\n")
        gaps = [(b - a).total_seconds() for (a, _), (b, _) in zip(readings, readings[1:])]
        shown = len(readings)
        span = (readings[-1][0] - readings[0][0]).total_seconds() + 1 if readings else 0
        proofkit.report(
            "soak", simulated_hours=args.hours, speed=args.speed, titles=titles,
            distinct_seconds=shown, coverage=f"{shown / span:.3f}" if span else 0,
            largest_skip_s=int(max(gaps, default=0)), modes=len(modes),
            rss_first_kib=samples[0][1]["Rss"] if samples else 0,
            rss_last_kib=samples[-1][1]["Rss"] if samples else 0,
            rss_growth_after_first_tenth_kib=rss_growth,
            rss_bytes_per_tick=f"{rss_per_tick:.2f}",
            anon_growth_after_first_tenth_kib=growth, anon_bytes_per_tick=f"{per_tick:.2f}",
            ticks_per_real_s=f"{ticks_per_s:.2f}", shown_s=args.shown,
            shown_anon_growth_kib=shown_growth, shown_anon_bytes_per_tick=f"{shown_per_tick:.2f}",
            pss_last_kib=samples[-1][1]["Pss"] if samples else 0)

        if readings and readings[-1][0] < end:
            failures.append(f"the last title read {readings[-1][0]}, short of {end}")
        if readings and readings[0][0] < clocktext.TARGET <= readings[-1][0] and len(modes) != 2:
            failures.append("the run crossed midnight 2000 but the titles did not change mode")
        # A page or two taken once is no leak, however few the ticks it is spread over.
        for state, rate, kib in (("minimised", per_tick, growth),
                                 ("shown", shown_per_tick, shown_growth)):
            if rate > args.max_bytes_per_tick and kib > 8:
                failures.append(f"{state}, anonymous memory grew by {rate:.1f} bytes a tick "
                                f"({kib} KiB after the first tenth), more than "
                                f"{args.max_bytes_per_tick} bytes")
        window.close()
        try:
            status = app.wait_exit(timeout=10)
            if status != 0:
                failures.append(f"the clock ended with status {status} when closed")
        except desktop.WaitTimeout as error:
            failures.append(str(error))
    return proofkit.verdict(session, failures)


if __name__ == "__main__":
    sys.exit(main())
