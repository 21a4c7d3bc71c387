"""The .deb as a user gets it: installed with apt-get into a root of its Debian release that
holds nothing else, and started from there on a desktop of this machine. The root is made
by scripts/test-package.sh, which names it in TINDREL_PACKAGE_ROOT; without it the test is
skipped."""

import datetime
import os
import shutil
import unittest

import clock
import desktop

ROOT = os.environ.get("TINDREL_PACKAGE_ROOT", "")
# The root has no locales package: C.UTF-8 is the one locale every Debian system has.
LOCALE = "C.UTF-8"


def expected_lines(reading):
    return ["Current Date and Time:", clock.date_line(reading, LOCALE), clock.heading(reading),
            clock.count_line(reading)]


class InstalledPackage(unittest.TestCase):
    """On a bare desk; InstalledPackage_gnome on GNOME, whose Qt theme the package brings
    only with its recommended packages."""

    DESK = None

    def setUp(self):
        if not ROOT:
            self.skipTest("TINDREL_PACKAGE_ROOT names no root with the package installed")
        self.assertTrue(os.access(os.path.join(ROOT, "usr/bin/tindrel"), os.X_OK),
                        f"the package is not installed in {ROOT}")
        self.session = desktop.Session(accessibility=True, desk=self.DESK)
        self.addCleanup(self._close_session)

    def _close_session(self):
        self.session.close()
        self.assertEqual(self.session.leftovers(), [], "processes left behind")

    def test_starts_shows_the_time_and_closes(self):
        # The root is the program's /; this machine's /tmp holds the display's socket and
        # the session's buses.
        argv = [shutil.which("bwrap"), "--bind", ROOT, "/", "--dev", "/dev", "--proc", "/proc",
                "--ro-bind", "/sys", "/sys", "--bind", "/tmp", "/tmp", "--unshare-pid",
                "--die-with-parent", "/usr/bin/tindrel"]
        app = self.session.launch(
            argv, env={"TZ": "UTC", "LANG": LOCALE, "LC_ALL": LOCALE, "LANGUAGE": None},
            accessibility=True)
        try:
            main = app.wait_window(clock.MAIN_TITLE, timeout=30, any_pid=True)
            self.assertEqual(main.wm_state(), "Normal")
            # The program itself, in its own pid namespace below bwrap: it runs with the
            # desk's Qt theme from the root.
            programs = [pid for pid, cmdline in desktop.processes_with_marker(self.session.marker)
                        if cmdline == "/usr/bin/tindrel"]
            self.assertEqual(len(programs), 1, programs)
            desk = self.session.desk
            self.assertEqual(desktop.qt_integration(programs[0]),
                             desk.integration() if desk else set())

            # The lines of one refresh, of a second between just before and just after it.
            def read():
                before = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
                lines = clock.clock_lines(self.session, app, name="tindrel")
                after = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
                second = datetime.timedelta(seconds=1)
                readings = (before.replace(microsecond=0) - second * n for n in range(-1, 3))
                return any(lines == expected_lines(r) for r in readings if r <= after), lines
            desktop.wait_for(read, lambda answer: answer[0], timeout=20,
                             what="the clock's lines to be those of now")
            name = f"package-{self.DESK}.png" if self.DESK else "package.png"
            shots = os.environ.get("TINDREL_PACKAGE_SHOTS", self.session.dir)
            self.session.run(["import", "-window", str(main.id), os.path.join(shots, name)],
                             timeout=30)

            main.close()
            self.assertEqual(app.wait_exit(timeout=10), 0)
        except BaseException:
            print(f"\n--- output of the installed program ---\n{app.output()}")
            raise


class InstalledPackage_gnome(InstalledPackage):
    DESK = "gnome"


if __name__ == "__main__":
    unittest.main()
