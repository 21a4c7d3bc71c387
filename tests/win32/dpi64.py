"""Tindrel.exe under 64-bit Wine at the display scales people use: 96, 120, 144 and 192 dpi
with Wine's own fonts in the prefix, and 96 dpi with a wider face standing in for them.

At each scale: the client areas and every control are the twips of their descriptions at
that dpi, the logo box follows the logo, and every one-line label holds its text at an
instant with the widest lines (a Wednesday in September, five-digit days, two-digit
fields), measured with GetTextExtentPoint32 by window_probe.exe in the same Wine session.
A WM_DPICHANGED sent by the probe lays the main window out again at the new dpi.

TINDREL_SCREENSHOTS=DIR keeps a screenshot of each scale there.
"""

import os
import subprocess
import time
import unittest
from datetime import datetime, timezone

import e2e64
from wine_desktop import desktop, from_build, set_prefix_dpi, stop_wine_server

START_TIMEOUT = 120
TIMEOUT = 30
# Wednesday 29 September 2027, 12:59:30 PM: day 10133 since 2000, every field two digits.
CLOCK_START = datetime(2027, 9, 29, 12, 59, 30, tzinfo=timezone.utc)

FORM1 = (4215, 1890)
FORM2 = (4695, 2505)
FORM1_LABELS = {  # the panel's lines: top -> (left, width), in twips
    120: (120, 3615), 360: (120, 3735), 720: (120, 3735), 960: (120, 3735),
}
LOGO = (66, 114)
BOLD_TEXTS = {"Current Date and Time:", "Tindrel", "Time Since Year 2000 Passed:",
              "Time left till Year 2000:"}
TAGLINE_FACE = "Lucida Sans"


def mul_div(a, b, c):
    """Windows' MulDiv for positive numbers: rounded half up."""
    return (a * b + c // 2) // c


def px(twips, dpi):
    return mul_div(twips, dpi, 1440)


class Scale:
    """One Wine session at one dpi, with or without Wine's fonts, on the desktop given."""

    def __init__(self, session, dpi, wine_fonts):
        self.session, self.dpi, self.wine_fonts = session, dpi, wine_fonts
        base = from_build("TINDREL_WINEPREFIX")
        self.prefix = base if wine_fonts else base + "-stand-in"
        self.run = from_build("TINDREL_WINE_RUN")
        self.session.add_cleanup(lambda: stop_wine_server(self.prefix))
        self.env = dict(self.session.env, TINDREL_WINE_FONTS="1" if wine_fonts else "0")
        set_prefix_dpi(self.session, self.prefix, dpi, env=self.env)
        offset = int(CLOCK_START.timestamp() - time.time())
        self.app = self.session.launch([self.run, self.prefix, from_build("TINDREL_EXE")], env={
            "TINDREL_WINE_FONTS": self.env["TINDREL_WINE_FONTS"],
            "LD_PRELOAD": desktop.FAKETIME_LIB, "FAKETIME": f"{offset:+d}",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1", "NO_FAKE_STAT": "1",
            "TZ": "UTC", "LC_ALL": "en_US.UTF-8", "LANG": "en_US.UTF-8"})
        self.probe = e2e64.Probe(self.session)
        self.probe.argv[1] = self.prefix
        self.main = self.app.wait_window("Tindrel", timeout=START_TIMEOUT)

    def probe_command(self, *args, stdin=""):
        result = subprocess.run(self.probe.argv + list(args), env=self.env, input=stdin,
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise desktop.CommandFailed(f"window_probe {args}: {result.stderr.strip()}")
        return result.stdout

    def extents(self, requests):
        """[(width, height)] of each (face, height, bold, italic, text) in the session."""
        lines = "".join(f"{face}\t{height}\t{700 if bold else 400}\t{int(italic)}\t{text}\n"
                        for face, height, bold, italic, text in requests)
        return [tuple(int(v) for v in line.split("\t"))
                for line in self.probe_command("extents", stdin=lines).splitlines()]

    def window(self, title):
        """The top-level window of that title and its controls, as the probe lists them."""
        rows = self.probe.windows()
        tops = [r for r in rows if r["kind"] == "window" and r["text"] == title]
        if len(tops) != 1:
            return None
        top = tops[0]
        boxes = {r["handle"] for r in rows if r["parent"] == top["handle"]}
        return top, [r for r in rows if r["parent"] == top["handle"] or r["parent"] in boxes]


class Scales(unittest.TestCase):

    def check_texts_fit(self, scale, dpi, controls, skip=()):
        """Every one-line label's text inside the label, in the label's font at that dpi."""
        height = -mul_div(825, dpi, 7200)
        lines = [c for c in controls if c["cls"] == "Static" and c["text"]
                 and c["client_height"] < 2 * abs(height) and c["text"] not in skip]
        measured = scale.extents([("MS Sans Serif", height, c["text"] in BOLD_TEXTS, False,
                                   c["text"]) for c in lines])
        for c, (width, text_height) in zip(lines, measured):
            self.assertLessEqual(width, c["client_width"], (dpi, c["text"]))
            self.assertLessEqual(text_height, c["client_height"], (dpi, c["text"]))
        return len(lines)

    def check_scale(self, scale):
        dpi, wine_fonts = scale.dpi, scale.wine_fonts

        # The main window: client area, the panel's four lines and the credit line.
        top, controls = desktop.wait_for(lambda: scale.window("Tindrel"), what="the main window")
        self.assertEqual((top["client_width"], top["client_height"]),
                         (px(FORM1[0], dpi), px(FORM1[1], dpi)))
        panel_lines = {c["y"]: c for c in controls if c["cls"] == "Static"}
        for top_twips, (left, width) in FORM1_LABELS.items():
            line = panel_lines[px(top_twips, dpi)]
            self.assertEqual((line["x"], line["width"], line["height"]),
                             (px(left, dpi), px(width, dpi), px(255, dpi)), line)
        # A tick may come between reading the texts and measuring them: wait for lines of
        # the widest kind, two-digit seconds.
        desktop.wait_for(lambda: scale.window("Tindrel")[1],
                         lambda cs: any(c["text"].startswith("Wednesday, Sep 29 2027  -  12:59:")
                                        for c in cs), TIMEOUT, "the pinned date line")
        _, controls = scale.window("Tindrel")
        count = next(c["text"] for c in controls if c["text"].startswith("Days: "))
        self.assertRegex(count, r"^Days: 10133   Hours: 12   Minutes: 59   Seconds: \d\d$")
        # Where a wider face stands in, the count line has a smaller font of its own, which
        # the probe cannot see from outside; the backend's tests measure that one.
        skip = () if wine_fonts else (count,)
        self.assertGreaterEqual(self.check_texts_fit(scale, dpi, controls, skip), 4)

        self.keep_screenshot(scale, scale.main, f"wine-{dpi}dpi{'' if wine_fonts else '-stand-in'}-main.png")

        # The About window: client area, logo box and labels.
        scale.main.keys("alt+h", "a")
        top, controls = desktop.wait_for(lambda: scale.window("About Tindrel"), timeout=TIMEOUT,
                                         what="the About window")
        self.assertEqual((top["client_width"], top["client_height"]),
                         (px(FORM2[0], dpi), px(FORM2[1], dpi)))
        logo = next(c for c in controls if c["cls"] == "TindrelPictureBox"
                    and c["x"] == px(120, dpi) and c["y"] == px(120, dpi))
        self.assertEqual((logo["client_width"], logo["client_height"]),
                         (mul_div(LOGO[0], dpi, 96), mul_div(LOGO[1], dpi, 96)))
        self.assertEqual((logo["width"], logo["height"]),
                         (logo["client_width"] + 4, logo["client_height"] + 4))
        self.assertGreaterEqual(self.check_texts_fit(scale, dpi, controls), 5)

        about = desktop.wait_for(lambda: scale.session.windows(pid=scale.app.pid,
                                                               title="About Tindrel"),
                                 timeout=TIMEOUT, what="the About window on X")[0]
        self.keep_screenshot(scale, about, f"wine-{dpi}dpi{'' if wine_fonts else '-stand-in'}-about.png")

    @staticmethod
    def keep_screenshot(scale, window, name):
        """With TINDREL_SCREENSHOTS set, the window in its frame, for the eye."""
        folder = os.environ.get("TINDREL_SCREENSHOTS")
        if not folder:
            return
        x, y, width, height = window.frame_geometry()
        path = os.path.join(folder, name)
        scale.session.screenshot(path)
        scale.session.run(["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           path], timeout=30)

    def test_96_120_144_192_dpi_with_wines_fonts_and_96_with_a_stand_in(self):
        for dpi, wine_fonts in ((96, True), (120, True), (144, True), (192, True), (96, False)):
            with self.subTest(dpi=dpi, wine_fonts=wine_fonts):
                # A case that fails still ends its desktop and its Wine server here: a server
                # left running would take the next case's program onto this desktop.
                with desktop.Session() as session:
                    scale = Scale(session, dpi, wine_fonts)
                    self.check_scale(scale)
                    if dpi == 96 and wine_fonts:
                        self.check_dpi_change(scale)
                self.assertEqual(session.swept, [], "processes only the sweep stopped")

    def check_dpi_change(self, scale):
        """Moved to a 144-dpi monitor: laid out at 144 where the system suggests."""
        x, y, _, _ = (int(v) for v in
                      scale.probe_command("dpichanged", "Tindrel", "144").split("\t"))
        # The program lays the window out at once, but the window manager's answers to its
        # resizing may still be on their way.
        top, controls = desktop.wait_for(
            lambda: scale.window("Tindrel"),
            lambda w: w and (w[0]["x"], w[0]["y"], w[0]["client_width"], w[0]["client_height"])
            == (x, y, 422, 189), TIMEOUT, "the main window at 144 dpi where the system suggests")
        count = next(c for c in controls if c["text"].startswith("Days: "))
        self.assertEqual((count["x"], count["y"], count["width"], count["height"]),
                         (12, 96, 374, 26))
        self.check_texts_fit(scale, 144, controls)


if __name__ == "__main__":
    unittest.main(verbosity=2)
