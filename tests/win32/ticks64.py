"""Tindrel.exe's second against the wall clock under 64-bit Wine: the minimised title,
watched with xprop and stamped as each title arrives, must name the second it appears in,
one title a second, idle and with every core busy; a clock that is set (WM_TIMECHANGE,
sent by window_probe.exe) shows at once, not at the next tick."""

import os
import sys
import time
import unittest
from zoneinfo import ZoneInfo

from wine_desktop import desktop, from_build, start_program

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import ticks  # noqa: E402

START_TIMEOUT = 120  # a new Wine session starts its services first
UTC = ZoneInfo("UTC")
WATCH = 22


class WineTicksTest(unittest.TestCase):

    def start_minimised(self, env=None):
        self.session = desktop.Session()
        self.addCleanup(self.session.close)
        self.app = start_program(self.session, env={
            "TZ": "UTC", "LC_ALL": "en_US.UTF-8", "LANG": "en_US.UTF-8", **(env or {})})
        window = self.app.wait_window("Tindrel", timeout=START_TIMEOUT)
        window.minimise()
        desktop.wait_for(window.title, lambda t: t.startswith("D:"), timeout=30,
                         what="the compact count in the title")
        return window

    def assertEachSecondOnce(self, changes, expected, seconds):
        self.assertGreaterEqual(len(changes), seconds - 3, changes)
        problems = ticks.seconds_problems(changes, expected)
        self.assertEqual(problems, [], "\n".join(problems))


class SecondOnTime(WineTicksTest):

    def test_each_title_names_the_second_it_appears_in(self):
        window = self.start_minimised()
        for busy in (False, True):
            with self.subTest(busy=busy):
                loops = ticks.busy_loops(self.session) if busy else []
                try:
                    [changes] = ticks.watch_titles(self.session, [window], WATCH)
                finally:
                    for loop in loops:
                        loop.stop()
                self.assertEachSecondOnce(changes, lambda s: ticks.local_second(s, UTC), WATCH)


class ClockSet(WineTicksTest):
    """libfaketime reads the clock's offset from a file at every reading, for every process
    of the Wine session; WM_TIMECHANGE then says the clock was set."""

    def test_a_set_clock_shows_at_once(self):
        clock_file = os.path.join(desktop.tempfile.gettempdir(), f"tindrel-clock-{os.getpid()}")
        self.addCleanup(lambda: os.path.exists(clock_file) and os.remove(clock_file))
        with open(clock_file, "w") as f:
            f.write("+0\n")
        window = self.start_minimised(env={
            "LD_PRELOAD": desktop.FAKETIME_LIB, "FAKETIME_TIMESTAMP_FILE": clock_file,
            "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            "NO_FAKE_STAT": "1"})
        probe = [from_build("TINDREL_WINE_RUN"), from_build("TINDREL_WINEPREFIX"),
                 from_build("TINDREL_PROBE"), "timechange"]
        self.session.run(probe, timeout=60)  # once, so that the next run starts quickly

        def jump(offset):
            """Sets the clock and announces it, early in a second: the title must show the
            new time before that second ends, where the next tick would come."""
            ticks.wait_for_second_start(200)
            set_in = int(time.time())
            with open(clock_file + ".new", "w") as f:
                f.write(f"{offset:+d}\n")
            os.replace(clock_file + ".new", clock_file)
            self.session.run(probe, timeout=60)
            announced = time.time()
            return set_in, announced

        for offset in (3 * 3600 + 17, -400 * 86400 - 5, 0):
            with self.subTest(offset=offset):
                for _ in range(5):
                    watcher = ticks.TitleWatch(self.session, window)
                    try:
                        set_in, announced = jump(offset)
                        changes = watcher.changes(until=announced + 0.5)
                    finally:
                        watcher.stop()
                    if announced < set_in + 0.8:
                        break  # announced well within the second: its tick is told apart
                else:
                    self.skipTest("window_probe.exe never ran within a second")
                new = ticks.local_second(set_in + offset, UTC)
                shown = [(s, ticks.shown_time(t)) for s, t in changes]
                self.assertIn(new, [t for s, t in shown if int(s) == set_in], shown)


if __name__ == "__main__":
    unittest.main()
