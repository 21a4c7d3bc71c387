"""The second on screen against the wall clock: the minimised title of the real program,
watched with xprop and stamped as each title arrives, must name the second it appears in,
one title a second, in the zone in force: on an idle and on a busy machine, across
daylight-saving changes, when the zone file is replaced and when the clock jumps."""

import datetime
import os
import shutil
import subprocess
import time
import unittest
from zoneinfo import ZoneInfo

import clock
import desktop
import ticks

UTC = ZoneInfo("UTC")
WATCH = 22  # seconds of titles per watch


class TicksTest(unittest.TestCase):

    def setUp(self):
        if not clock.TINDREL:
            self.skipTest("TINDREL_EXE does not name the program")
        self.session = desktop.Session()
        self.addCleanup(self._close_session)

    def _close_session(self):
        self.session.close()
        self.assertEqual(self.session.leftovers(), [], "processes left behind")

    def start_minimised(self, argv=None, env=None):
        """Starts the program and minimises it; returns (app, window) once the title shows
        the compact count."""
        app = self.session.launch(argv or [clock.TINDREL],
                                  env={"LC_ALL": clock.LOCALE, "LANG": clock.LOCALE, **(env or {})})
        self.addCleanup(app.stop)
        window = app.wait_window(clock.MAIN_TITLE, timeout=20)
        window.minimise()
        desktop.wait_for(window.title, lambda t: t.startswith("D:"), timeout=10,
                         what="the compact count in the title")
        return app, window

    def assertEachSecondOnce(self, changes, expected, seconds=WATCH):
        self.assertGreaterEqual(len(changes), seconds - 3, changes)
        problems = ticks.seconds_problems(changes, expected)
        self.assertEqual(problems, [], "\n".join(problems))


class SecondOnTime(TicksTest):

    def test_each_title_names_the_second_it_appears_in(self):
        for busy in (False, True):
            with self.subTest(busy=busy):
                loops = ticks.busy_loops(self.session) if busy else []
                app, window = self.start_minimised(env={"TZ": "UTC"})
                try:
                    [changes] = ticks.watch_titles(self.session, [window], WATCH)
                finally:
                    for loop in loops:
                        loop.stop()
                self.assertEachSecondOnce(changes, lambda stamp: ticks.local_second(stamp, UTC))
                app.stop()


def faked_offset(local_text, zone, at):
    """A whole-second libfaketime offset that makes the clock read a local time in a zone
    at the wall-clock second `at`. Whole seconds keep the real clock's phase, so the stamps
    still tell the second. Of a time that occurs twice, the first (summer time)."""
    naive = datetime.datetime.fromisoformat(local_text)
    return int(naive.replace(tzinfo=ZoneInfo(zone)).timestamp()) - at


class DaylightSaving(TicksTest):
    """TZ set, the clock put just before each change; every second shown once, the hour
    skipped in spring and repeated in autumn."""

    CASES = [
        # zone, the last second before the change, the first after it
        ("Europe/Berlin", "2026-03-29 01:59:59", "2026-03-29 03:00:00"),
        ("Europe/Berlin", "2026-10-25 02:59:59", "2026-10-25 02:00:00"),
        ("America/New_York", "2026-03-08 01:59:59", "2026-03-08 03:00:00"),
        ("America/New_York", "2026-11-01 01:59:59", "2026-11-01 01:00:00"),
    ]

    def test_changes_of_summer_time(self):
        # Every clock reaches its change at the same wall-clock second, once all have started.
        change_at = int(time.time()) + 25
        runs = []
        for zone, before, _ in self.CASES:
            offset = faked_offset(before, zone, change_at - 1)
            _, window = self.start_minimised(env={
                "TZ": zone, "LD_PRELOAD": desktop.FAKETIME_LIB, "FAKETIME": f"{offset:+d}",
                "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
            runs.append((offset, window))
        self.assertLess(time.time(), change_at - 3, "the programs took too long to start")
        watched = ticks.watch_titles(self.session, [w for _, w in runs],
                                     change_at + 6 - time.time())
        for (zone, before, after), (offset, _), changes in zip(self.CASES, runs, watched):
            with self.subTest(zone=zone, change=before):
                self.assertEachSecondOnce(
                    changes, lambda stamp, o=offset, z=zone: ticks.local_second(stamp + o, ZoneInfo(z)),
                    seconds=8)
                shown = [ticks.shown_time(t) for _, t in changes]
                last = datetime.datetime.fromisoformat(before)
                self.assertIn(last, shown)
                self.assertEqual(shown[shown.index(last) + 1], datetime.datetime.fromisoformat(after))


class ZoneReplaced(TicksTest):
    """TZ unset: /etc/localtime replaced while the clock runs, as a settings program does,
    in a private mount namespace (no root needed): the next titles follow the new zone."""

    ZONES = ["UTC", "Asia/Tokyo", "America/St_Johns"]  # the last a half-hour zone

    def test_next_titles_follow_the_new_zone(self):
        if not os.path.exists("/etc/localtime"):
            self.skipTest("this system has no /etc/localtime")
        copies = {}
        for zone in self.ZONES:
            # Copies: /etc/localtime resolves to a zoneinfo file, which the first mount covers.
            copies[zone] = os.path.join(self.session.dir, zone.replace("/", "-"))
            shutil.copyfile(os.path.join("/usr/share/zoneinfo", zone), copies[zone])
        app, window = self.start_minimised(
            argv=["unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                  'mount --bind "$1" /etc/localtime && exec "$2"', "sh", copies["UTC"],
                  clock.TINDREL],
            env={"TZ": None})

        swaps = []  # (wall-clock time of the swap, zone)

        def zone_at(stamp):
            # A tick comes just after its second begins, so a zone swapped in early in a
            # second shows from the next second on.
            in_force = [z for t, z in swaps if t < int(stamp // 1)]
            return ZoneInfo(in_force[-1] if in_force else "UTC")

        def swap(zone):
            ticks.wait_for_second_start()
            subprocess.run(["nsenter", "-t", str(app.pid), "-U", "-m", "--preserve-credentials",
                            "mount", "--bind", copies[zone], "/etc/localtime"], check=True,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
            swaps.append((time.time(), zone))

        changes = []
        for zone in self.ZONES:
            if zone != "UTC":
                swap(zone)
            [watched] = ticks.watch_titles(self.session, [window], 6)
            changes += watched
        self.assertEachSecondOnce(changes, lambda stamp: ticks.local_second(stamp, zone_at(stamp)),
                                  seconds=18)
        offsets = {round((ticks.shown_time(t) - ticks.local_second(s, UTC)).total_seconds())
                   for s, t in changes}
        self.assertEqual(offsets, {0, 9 * 3600, -(3 * 3600 + 30 * 60)})


class ClockJumps(TicksTest):
    """The clock moved forward and back while the program runs (libfaketime reads its
    offset from a file at every reading): the next tick shows the new time, and the phase
    holds."""

    def test_jumps_forward_and_back_show_at_the_next_tick(self):
        clock_file = os.path.join(self.session.dir, "faketime.rc")
        with open(clock_file, "w") as f:
            f.write("+0\n")
        _, window = self.start_minimised(env={
            "TZ": "UTC", "LD_PRELOAD": desktop.FAKETIME_LIB,
            "FAKETIME_TIMESTAMP_FILE": clock_file, "FAKETIME_NO_CACHE": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
        jumps = []  # (wall-clock time, offset in whole seconds)

        def offset_at(stamp):
            in_force = [o for t, o in jumps if t < int(stamp // 1)]
            return in_force[-1] if in_force else 0

        changes = []
        for offset in (0, 3 * 3600 + 17, -86400 * 400 - 5):
            if offset:
                ticks.wait_for_second_start()
                with open(clock_file + ".new", "w") as f:
                    f.write(f"{offset:+d}\n")
                os.replace(clock_file + ".new", clock_file)
                jumps.append((time.time(), offset))
            [watched] = ticks.watch_titles(self.session, [window], 5)
            changes += watched
        self.assertEachSecondOnce(
            changes, lambda stamp: ticks.local_second(stamp + offset_at(stamp), UTC), seconds=15)


if __name__ == "__main__":
    unittest.main()
