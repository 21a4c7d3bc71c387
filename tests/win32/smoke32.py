"""The shipped 32-bit Tindrel.exe starts and ends under 32-bit Wine.

32-bit Wine runs under user-mode emulation here (wine32-run.sh), where one start takes
tens of seconds and a raised Windows exception ends the process: so this is a smoke run
only. Everything the program does is tested end to end on the 64-bit build (e2e64.py).
It starts at 144 dpi, so that the functions the program looks up at run time for the
window's dpi are called, as the 32-bit build calls them.
"""

import os
import unittest

import e2e64
from wine_desktop import desktop, from_build, set_prefix_dpi, start_program

START_TIMEOUT = 300   # the emulated Wine starts its services before the program
EXIT_TIMEOUT = 120
DPI = 144


class SmokeRun(unittest.TestCase):

    def test_the_window_appears_at_144_dpi_and_exit_ends_the_program(self):
        with desktop.Session() as session:
            set_prefix_dpi(session, from_build("TINDREL_WINEPREFIX"), DPI)
            app = start_program(session)
            # Wine 8 runs the program in the process started; Wine 10 in another one that
            # this process starts.
            window = app.wait_window("Tindrel", timeout=START_TIMEOUT, any_pid=True)
            program = window.wm_pid()
            # The window's process is an emulated 32-bit one.
            self.assertEqual(os.path.realpath(f"/proc/{program}/exe"),
                             os.path.realpath("/usr/bin/qemu-i386-static"))
            # 4215 x 1890 twips at 144 dpi.
            top, _ = desktop.wait_for(e2e64.Probe(session).main_window, timeout=START_TIMEOUT,
                                      what="the main window in the probe")
            self.assertEqual((top["client_width"], top["client_height"]), (422, 189), top)
            window.keys("alt+o", "x", timeout=60)
            self.assertEqual(app.wait_exit(EXIT_TIMEOUT), 0, app.output())
            desktop.wait_for(lambda: desktop._is_zombie(program), timeout=EXIT_TIMEOUT,
                             what="the program's process ended")
        self.assertEqual(session.swept, [], "processes that only the sweep could stop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
