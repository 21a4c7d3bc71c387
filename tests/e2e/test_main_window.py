"""The main window of the real program in a real X server and window manager: its frame,
place and size, the clock lines, the title while minimised, the new year, and its end."""

import datetime
import os
import re
import time

import clock
import desktop
from clock import TindrelTest

PANEL_HEADING = "Current Date and Time:"


def at(text):
    return datetime.datetime.fromisoformat(text)


class MainWindowAtStart(TindrelTest):

    def test_fixed_size_window_centred_with_both_icon_sizes(self):
        app, main = self.start(clock="1999-12-31 23:59:50")
        self.assertEqual(main.title(), clock.MAIN_TITLE)
        self.assertEqual(main.wm_state(), "Normal")
        self.assertEqual(main.states() & {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE",
                                          "_NET_WM_STATE_SKIP_TASKBAR"}, set())
        self.assertIsNone(main.transient_for())

        menu_bar = clock.menu_bar_height(self.session, app)
        self.assertGreater(menu_bar, 0)
        x, y, width, height = main.geometry()
        self.assertEqual((width, height), (clock.CLIENT_WIDTH, clock.CLIENT_HEIGHT + menu_bar))

        hints = main.normal_hints()
        self.assertEqual(hints.get("minimum size"), (width, height), hints)
        self.assertEqual(hints.get("maximum size"), (width, height), hints)
        functions = main.motif_functions()
        if functions is not None:
            self.assertIn("minimize", functions)
            self.assertNotIn("maximize", functions)
        actions = main.atoms("_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_ACTION_MINIMIZE", actions)
        self.assertNotIn("_NET_WM_ACTION_RESIZE", actions)

        sizes = main.icon_sizes()
        self.assertIn((32, 32), sizes)
        self.assertIn((16, 16), sizes)

        # Centred with its frame; openbox here would put an unplaced window top left.
        fx, fy, fw, fh = main.frame_geometry()
        self.assertLessEqual(abs(fx + fw / 2 - self.session.width / 2), 2, (fx, fy, fw, fh))
        self.assertLessEqual(abs(fy + fh / 2 - self.session.height / 2), 2, (fx, fy, fw, fh))

    def test_clock_lines_are_filled_when_first_shown(self):
        app, main = self.start(clock="1999-12-31 23:59:50")
        lines = self.lines(app)
        self.assertEqual(len(lines), 4, lines)
        fixed, date_line, mode, count = lines
        self.assertEqual(fixed, PANEL_HEADING)
        reading = clock.parse_date_line(date_line)
        self.assertTrue(at("1999-12-31 23:59:50") <= reading <= at("1999-12-31 23:59:58"),
                        reading)
        self.assertEqual(mode, clock.COUNTDOWN_HEADING)
        self.assertRegex(count, r"^Days: 0   Hours: 0   Minutes: 0   Seconds: \d+$")
        self.assertEqual(count, clock.count_line(reading))
        self.assertEqual(main.title(), clock.MAIN_TITLE)

    def test_lines_in_the_new_year_under_several_locales(self):
        # The user's locale names the weekday and month and writes the time; nothing else.
        reading = at("2000-03-15 09:05:07")
        for name, expected in (("en_US.UTF-8", "Wednesday, Mar 15 2000  -  09:05:07 AM"),
                               ("de_DE.UTF-8", None), ("ja_JP.UTF-8", None)):
            with self.subTest(locale=name):
                app, main = self.start(clock="2000-03-15 09:05:07", running=False,
                                       extra={"LC_ALL": name, "LANG": name})
                date_line = clock.date_line(reading, name)
                if expected:
                    self.assertEqual(date_line, expected)
                self.assertEqual(self.lines(app), [
                    PANEL_HEADING, date_line, clock.ELAPSED_HEADING,
                    "Days: 74   Hours: 9   Minutes: 5   Seconds: 7"])
                app.stop()


class MinimisedTitle(TindrelTest):

    def test_compact_count_while_minimised_and_title_back_when_restored(self):
        app, main = self.start(clock="1999-12-31 23:59:59", running=False)
        self.assertEqual(main.title(), clock.MAIN_TITLE)
        main.minimise()
        desktop.wait_for(main.title, lambda t: t == "D:0  H:0  M:0  S:1", timeout=5,
                         what="the compact count in the title")
        # The lines go on being written while minimised.
        self.assertEqual(self.lines(app)[3], "Days: 0   Hours: 0   Minutes: 0   Seconds: 1")
        main.restore()
        desktop.wait_for(main.title, lambda t: t == clock.MAIN_TITLE, timeout=5,
                         what="the title back after restoring")
        self.assertTrue(app.running())

    def test_title_follows_the_running_count(self):
        app, main = self.start(clock="1999-12-31 23:58:30")
        main.minimise()
        desktop.wait_for(main.title, lambda t: t.startswith("D:"), timeout=5,
                         what="a compact count in the title")
        seen = set()
        while len(seen) < 3:
            lines, title = self.consistent_sample(app, main)
            reading = clock.parse_date_line(lines[1])
            self.assertEqual(title, clock.compact_title(reading), lines)
            self.assertEqual(lines[3], clock.count_line(reading))
            seen.add(reading)
        self.assertLess(max(seen) - min(seen), datetime.timedelta(seconds=30), seen)

    def test_new_year_switches_lines_and_title_without_restart(self):
        stamp = os.path.join(self.session.dir, "faketime")
        app, main = self.start(clock="1999-12-31 23:59:30", timestamp_file=stamp)
        main.minimise()
        desktop.wait_for(main.title, lambda t: t.startswith("D:0  H:0  M:0  S:"), timeout=5,
                         what="the countdown in the title")
        desktop.set_faketime(app, stamp, at("1999-12-31 23:59:57"))
        samples = []

        def until_elapsed():
            lines, title = self.consistent_sample(app, main)
            samples.append((clock.parse_date_line(lines[1]), lines, title))
            return lines[2] == clock.ELAPSED_HEADING and samples[-1][0] > at("2000-01-01")
        desktop.wait_for(until_elapsed, timeout=15, what="the new year")

        last_1999 = [s for s in samples if s[0] >= at("1999-12-31 23:59:55") and s[0].year == 1999]
        self.assertTrue(last_1999, f"no reading of the last seconds of 1999: {samples}")
        for reading, lines, title in samples:
            self.assertEqual(lines[2], clock.heading(reading))
            self.assertEqual(lines[3], clock.count_line(reading))
            self.assertEqual(title, clock.compact_title(reading))
        self.assertTrue(app.running())
        self.assertEqual(main.wm_pid(), app.pid)
        main.restore()
        desktop.wait_for(main.title, lambda t: t == clock.MAIN_TITLE, timeout=5,
                         what="the title back after restoring")

    def test_clock_set_back_and_forth_shows_at_the_next_tick(self):
        stamp = os.path.join(self.session.dir, "faketime")
        app, main = self.start(clock="1999-12-31 12:00:00", timestamp_file=stamp)
        for start, mode in (("2000-03-15 09:05:07", clock.ELAPSED_HEADING),
                            ("1998-07-15 14:30:05", clock.COUNTDOWN_HEADING)):
            with self.subTest(clock=start):
                desktop.set_faketime(app, stamp, at(start))
                lines = desktop.wait_for(lambda: self.lines(app), lambda l: l[2] == mode,
                                         timeout=5, what=f"the lines for {start}")
                reading = clock.parse_date_line(lines[1])
                self.assertTrue(at(start) - datetime.timedelta(seconds=2) <= reading
                                < at(start) + datetime.timedelta(seconds=10), reading)
                self.assertEqual(lines[3], clock.count_line(reading))


class MainWindowLifetime(TindrelTest):

    def test_closing_the_window_ends_the_program_with_status_0(self):
        app, main = self.start(clock="1999-12-31 23:59:50")
        main.close()
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(self.session.windows(pid=app.pid), [])

    def test_a_platform_named_on_the_command_line_wins_over_the_x_display(self):
        # The X display here would do; the platform asked for does not exist.
        app = self.session.launch([clock.TINDREL, "-platform", "no-such-platform"],
                                  env=clock.clock_env())
        self.assertEqual(app.wait_exit(), 1)
        lines = app.output().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^tindrel: cannot open a display \(.+\)$")

    def test_two_starts_are_two_independent_clocks(self):
        first, first_main = self.start(clock="1999-12-31 23:59:50")
        second, second_main = self.start(clock="2000-03-15 09:05:07", running=False)
        self.assertNotEqual(first_main, second_main)
        first_main.minimise()
        desktop.wait_for(first_main.title, lambda t: t.startswith("D:0  H:0"), timeout=5,
                         what="the first clock's compact title")
        self.assertEqual(second_main.title(), clock.MAIN_TITLE)
        self.assertEqual(self.lines(second)[2], clock.ELAPSED_HEADING)
        first_main.close()
        self.assertEqual(first.wait_exit(), 0)
        self.assertTrue(second.running())
        self.assertRegex(self.lines(second)[3], re.escape("Days: 74   Hours: 9"))


def thread_names(pid):
    names = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                names.append(f.read().strip())
        except FileNotFoundError:
            pass        # a thread gone while we looked
    return sorted(names)


class MappedMinimised(TindrelTest):
    """A window manager's rule (or a session restore) maps the clock minimised: it paints
    nothing until it is restored, and its start must be over all the same."""

    def test_the_start_is_over_though_nothing_was_painted(self):
        shown, shown_main = self.start(clock="1999-12-31 23:59:50")
        rule = '<application title="Tindrel"><iconic>yes</iconic></application>'
        session = desktop.Session(window_manager=desktop.Openbox(rules=rule), accessibility=True)

        def close():
            session.close()
            self.assertEqual(session.leftovers(), [], "processes left behind")
        self.addCleanup(close)
        app = session.launch([clock.TINDREL], env=clock.clock_env(clock="1999-12-31 23:59:50"),
                             accessibility=True)
        main = app.wait_window(rf"{clock.MAIN_TITLE}|{clock.COMPACT_TITLE}", visible=False,
                               timeout=20)
        # Found as soon as it has its title, which may be before the window manager took it on.
        desktop.wait_for(main.wm_state, lambda state: state == "Iconic", timeout=5,
                         what="the clock mapped minimised by the rule")
        # Within ten seconds of the start (the watch would give up only at 30), the minimised
        # clock runs the threads the shown one does, and nothing of its start is left to
        # wake it.
        desktop.wait_for(lambda: (thread_names(app.pid), thread_names(shown.pid)),
                         lambda names: names[0] == names[1] and "tindrel-start" not in names[0],
                         timeout=max(1.0, app.started + 10 - time.time()),
                         what="the minimised clock's threads to be the shown one's")
        # Restored, it shows the time.
        main.restore()
        desktop.wait_for(main.title, lambda t: t == clock.MAIN_TITLE, timeout=5,
                         what="the title once restored")
        self.assertEqual(clock.clock_lines(session, app)[0], "Current Date and Time:")
        for program, window in ((app, main), (shown, shown_main)):
            window.close()
            self.assertEqual(program.wait_exit(), 0)


if __name__ == "__main__":
    import unittest
    unittest.main()
