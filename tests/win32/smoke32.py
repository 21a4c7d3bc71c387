"""The shipped 32-bit Tindrel.exe starts and ends under 32-bit Wine.

32-bit Wine runs under user-mode emulation here (wine32-run.sh), where one start takes
tens of seconds and a raised Windows exception ends the process: so this is a smoke run
only. Everything the program does is tested end to end on the 64-bit build (e2e64.py).
It starts at 144 dpi, so that the functions the program looks up at run time for the
window's dpi are called, as the 32-bit build calls them.
"""

import os
import re
import unittest

import e2e64
from wine_desktop import desktop, from_build, start_program

START_TIMEOUT = 300   # the emulated Wine starts its services before the program
EXIT_TIMEOUT = 120
DPI = 144


def set_prefix_dpi(prefix, dpi):
    """Writes the screen's dpi into the prefix's user registry; its Wine server is down."""
    path = os.path.join(prefix, "user.reg")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    value = f'"LogPixels"=dword:{dpi:08x}\n'
    text, replaced = re.subn(r'(?m)^(\[Control Panel\\\\Desktop\][^\n]*\n(?:#[^\n]*\n)?(?:"[^\n]*\n)*?)"LogPixels"=[^\n]*\n',
                             lambda m: m.group(1) + value, text)
    if not replaced:
        text, added = re.subn(r'(?m)^(\[Control Panel\\\\Desktop\][^\n]*\n(?:#[^\n]*\n)?)',
                              lambda m: m.group(1) + value, text)
        if not added:
            text += f"\n[Control Panel\\\\Desktop]\n{value}"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class SmokeRun(unittest.TestCase):

    def test_the_window_appears_at_144_dpi_and_exit_ends_the_program(self):
        set_prefix_dpi(from_build("TINDREL_WINEPREFIX"), DPI)
        with desktop.Session() as session:
            app = start_program(session)
            window = app.wait_window("Tindrel", timeout=START_TIMEOUT)
            # The window's process is the emulated 32-bit one that was started.
            self.assertEqual(os.readlink(f"/proc/{app.pid}/exe"), "/usr/bin/qemu-i386-static")
            # 4215 x 1890 twips at 144 dpi.
            top, _ = desktop.wait_for(e2e64.Probe(session).main_window, timeout=START_TIMEOUT,
                                      what="the main window in the probe")
            self.assertEqual((top["client_width"], top["client_height"]), (422, 189), top)
            window.keys("alt+o", "x", timeout=60)
            self.assertEqual(app.wait_exit(EXIT_TIMEOUT), 0, app.output())
        self.assertEqual(session.swept, [], "processes that only the sweep could stop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
