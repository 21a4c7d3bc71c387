"""The clock at the display scales desktops set: Xft.dpi (GNOME at 150 and 200 % writes it),
QT_SCALE_FACTOR, and Xft.dpi with Qt's scaling turned off. The window is 281 x 126 times
the scale below its menu bar, every line stays whole at an instant with the widest lines,
the logo is the sharp picture for the scale, and the window manager gets icons up to 128 px.

The clock stands still at that instant, so that the scales can be compared pixel by pixel
with the 96-dpi picture. TINDREL_SCREENSHOTS=DIR keeps each window's screenshot there.
"""

import os
import subprocess
import unittest

import clock
import desktop
from clock import TINDREL

# Wednesday 29 September 2027, 12:59:58 PM: five-digit days, every field two digits.
WIDEST = "2027-09-29 12:59:58"
CLIENT = (281, 126)
RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")

# The one-line labels, in the client area's device-independent pixels: left, top, width.
LINES = {
    "heading": (18, 10, 241), "date": (18, 26, 249), "mode": (18, 50, 249),
    "count": (18, 66, 249), "credit": (16, 104, 249),
}
LINE_HEIGHT = 17
LOGO = (10, 10, 66, 114)   # the logo inside its box's 2-pixel border, in the About window

SCALES = {  # name: (Xft.dpi or None, environment, scale)
    "xft_dpi_144": (144, {}, 1.5),
    "xft_dpi_192": (192, {}, 2),
    "qt_scale_factor_1_5": (None, {"QT_SCALE_FACTOR": "1.5"}, 1.5),
    "qt_scale_factor_2": (None, {"QT_SCALE_FACTOR": "2"}, 2),
    "xft_dpi_144_without_qt_scaling": (144, {"QT_ENABLE_HIGHDPI_SCALING": "0"}, 1),
}


def grey(path, x, y, width, height):
    """The pixels of a screenshot's rectangle as rows of 8-bit grey levels."""
    raw = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-colorspace", "Gray", "-depth", "8", "gray:-"],
                         capture_output=True, check=True, timeout=30).stdout
    return [raw[r * width:(r + 1) * width] for r in range(height)]


def ink_right(rows):
    """One past the rightmost column with text on it (dark on the dialog colour), or 0."""
    right = 0
    for row in rows:
        for x in range(len(row) - 1, right - 1, -1):
            if row[x] < 110:
                right = x + 1
                break
    return right


class Scales(unittest.TestCase):
    """One test per scale; each compares with a 96-dpi run of its own."""

    def setUp(self):
        if not TINDREL:
            self.skipTest("TINDREL_EXE does not name the program")

    def show(self, xft_dpi, env, scale):
        """A session showing the main and the About window at that setting:
        (session, main window, About window, screenshot path)."""
        session = desktop.Session()
        self.addCleanup(self.close, session)
        if xft_dpi:
            session.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                         "RESOURCE_MANAGER", f"Xft.dpi:\t{xft_dpi}\n"])
        app = session.launch([TINDREL], env=clock.clock_env(
            clock=WIDEST, running=False, extra=env))
        main = app.wait_window(clock.MAIN_TITLE, timeout=20)
        main.keys("alt+h", "a")
        about = app.wait_window(clock.ABOUT_TITLE, timeout=20)
        # Apart, so that neither covers the other in the screenshot.
        session.run(["xdotool", "windowmove", str(about.id), "20", "40"])
        session.run(["xdotool", "windowmove", str(main.id), "0", "400"])
        desktop.wait_for(main.geometry, lambda g: g[1] >= 400, what="the main window moved")
        desktop.wait_for(about.geometry, lambda g: g[1] < 400, what="the About window moved")
        path = os.path.join(session.dir, "screen.png")
        # Painted: the count line's text is on the screen.
        desktop.wait_for(lambda: self.line_ink(session.screenshot(path), main, scale, "count"),
                         what="the clock painted")
        return session, main, about, path

    def close(self, session):
        session.close()
        self.assertEqual(session.leftovers(), [], "processes left behind")

    def client_origin(self, main, scale):
        """The client area's top-left on the screen: below the menu bar, at the bottom."""
        x, y, _, height = main.geometry()
        return x, y + height - round(CLIENT[1] * scale)

    def line_ink(self, path, main, scale, name):
        left, top, width = LINES[name]
        cx, cy = self.client_origin(main, scale)
        rows = grey(path, cx + round(left * scale), cy + round(top * scale),
                    round(width * scale), round(LINE_HEIGHT * scale))
        return ink_right(rows)

    def keep(self, session, path, window, name):
        folder = os.environ.get("TINDREL_SCREENSHOTS")
        if folder:
            x, y, width, height = window.frame_geometry()
            subprocess.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                            os.path.join(folder, name)], check=True, timeout=30)

    def check(self, name):
        xft_dpi, env, scale = SCALES[name]
        base_session, base_main, base_about, base_path = self.show(None, {}, 1)
        self.keep(base_session, base_path, base_main, "linux-96_dpi-main.png")
        self.keep(base_session, base_path, base_about, "linux-96_dpi-about.png")
        session, main, about, path = self.show(xft_dpi, env, scale)
        self.keep(session, path, main, f"linux-{name}-main.png")
        self.keep(session, path, about, f"linux-{name}-about.png")

        # The window: 281 x 126 times the scale below a menu bar that scales as much.
        _, _, base_width, base_height = base_main.geometry()
        self.assertEqual(base_width, CLIENT[0])
        menu_bar = base_height - CLIENT[1]
        _, _, width, height = main.geometry()
        self.assertLessEqual(abs(width - CLIENT[0] * scale), 1, (width, height))
        if "QT_ENABLE_HIGHDPI_SCALING" not in env:
            self.assertLessEqual(abs(height - (CLIENT[1] + menu_bar) * scale), 1,
                                 (width, height))

        # Every line whole: its text ends where the 96-dpi one does, times the scale. A line
        # that wraps loses at least its last word, here the seconds.
        for line in LINES:
            with self.subTest(line=line):
                base = self.line_ink(base_path, base_main, 1, line)
                shown = self.line_ink(path, main, scale, line)
                self.assertGreater(base, 0)
                self.assertLessEqual(abs(shown - base * scale), 3 * scale, (base, shown))

        if "QT_ENABLE_HIGHDPI_SCALING" in env:
            # No scaling: the client area exactly as at 96 dpi, pixel for pixel.
            bx, by = self.client_origin(base_main, 1)
            cx, cy = self.client_origin(main, 1)
            self.assertTrue(grey(path, cx, cy, *CLIENT) == grey(base_path, bx, by, *CLIENT),
                            "the client area is not the one at 96 dpi")

        # The logo: at whole scales, the picture drawn for that scale, pixel for pixel.
        if scale in (1, 2):
            x, y, _, _ = about.geometry()
            left, top, w, h = (round(v * scale) for v in LOGO)
            picture = os.path.join(RESOURCES, "logo.bmp" if scale == 1 else "logo-2x.bmp")
            shown = subprocess.run(
                ["convert", path, "-crop", f"{w}x{h}+{x + left}+{y + top}", "+repage",
                 "-depth", "8", "rgb:-"], capture_output=True, check=True, timeout=30).stdout
            drawn = subprocess.run(["convert", picture, "-depth", "8", "rgb:-"],
                                   capture_output=True, check=True, timeout=30).stdout
            self.assertTrue(shown == drawn, f"the logo at scale {scale} is not {picture}")

        # The window manager gets the icon up to 128 px: at 16, 32, 64 and 128 unscaled;
        # scaled, Qt hands over each size times the scale, the largest no larger than 128.
        expected = {min(128, round(n * scale)) for n in (16, 32, 64, 128)}
        self.assertEqual(set(main.icon_sizes()), {(n, n) for n in expected})

    def test_xft_dpi_144(self):
        self.check("xft_dpi_144")

    def test_xft_dpi_192(self):
        self.check("xft_dpi_192")

    def test_qt_scale_factor_1_5(self):
        self.check("qt_scale_factor_1_5")

    def test_qt_scale_factor_2(self):
        self.check("qt_scale_factor_2")

    def test_xft_dpi_144_without_qt_scaling(self):
        self.check("xft_dpi_144_without_qt_scaling")


if __name__ == "__main__":
    unittest.main(verbosity=2)
