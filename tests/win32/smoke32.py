"""The shipped 32-bit Tindrel.exe starts and ends under 32-bit Wine.

32-bit Wine runs under user-mode emulation here (wine32-run.sh), where one start takes
tens of seconds and a raised Windows exception ends the process: so this is a smoke run
only. Everything the program does is tested end to end on the 64-bit build (e2e64.py).
"""

import os
import unittest

from wine_desktop import desktop, start_program

START_TIMEOUT = 300   # the emulated Wine starts its services before the program
EXIT_TIMEOUT = 120


class SmokeRun(unittest.TestCase):

    def test_the_window_appears_and_exit_ends_the_program(self):
        with desktop.Session() as session:
            app = start_program(session)
            window = app.wait_window("Tindrel", timeout=START_TIMEOUT)
            # The window's process is the emulated 32-bit one that was started.
            self.assertEqual(os.readlink(f"/proc/{app.pid}/exe"), "/usr/bin/qemu-i386-static")
            window.keys("alt+o", "x", timeout=60)
            self.assertEqual(app.wait_exit(EXIT_TIMEOUT), 0, app.output())
        self.assertEqual(session.swept, [], "processes that only the sweep could stop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
