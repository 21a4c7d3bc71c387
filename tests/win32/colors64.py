"""Tindrel.exe under 64-bit Wine with the high-contrast black system colours set in the
prefix (HKCU\\Control Panel\\Colors), as the Windows settings set them: every control, the
panels' sunken edges and the menus take them, read from a screenshot.

The four edge colours differ from one another, so that each line of an edge can be told
from the others. TINDREL_SCREENSHOTS=DIR keeps the screenshots there.
"""

import os
import shutil
import tempfile
import unittest

from e2e64 import Probe
from wine_desktop import desktop, from_build, start_program, stop_wine_server
from pixels import Screen, edges, text_contrast  # tests/e2e, on the path from wine_desktop

START_TIMEOUT = 120
TIMEOUT = 30
WS_EX_CLIENTEDGE = 0x200

# Black faces, white text, and the four shades of a sunken edge told apart.
COLOURS = {
    "ButtonFace": (0, 0, 0), "Window": (0, 0, 0), "Menu": (0, 0, 0), "MenuBar": (0, 0, 0),
    "ButtonText": (255, 255, 255), "WindowText": (255, 255, 255),
    "MenuText": (255, 255, 255),
    "ButtonShadow": (128, 128, 128), "ButtonDkShadow": (96, 96, 96),
    "ButtonHilight": (255, 255, 255), "ButtonLight": (192, 192, 192),
    "Hilight": (26, 235, 255), "HilightText": (0, 0, 0), "GrayText": (63, 242, 63),
    "MenuHilight": (128, 0, 128),
}
# Where each line of a sunken client edge takes its colour from.
EDGE = {("top", "outer"): "ButtonShadow", ("left", "outer"): "ButtonShadow",
        ("top", "inner"): "ButtonDkShadow", ("left", "inner"): "ButtonDkShadow",
        ("bottom", "outer"): "ButtonHilight", ("right", "outer"): "ButtonHilight",
        ("bottom", "inner"): "ButtonLight", ("right", "inner"): "ButtonLight"}
MENU_BAR = 19   # its height at this prefix's 96 dpi, from the client area up


class HighContrast(unittest.TestCase):

    def setUp(self):
        self.session = desktop.Session()
        self.addCleanup(self.session.close)
        prefix = from_build("TINDREL_WINEPREFIX")
        # Set while no program of the prefix runs: each reads them as it starts.
        reg = os.path.join(self.session.dir, "colours.reg")
        with open(reg, "w", encoding="utf-8") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Control Panel\\Colors]\r\n")
            for name, rgb in COLOURS.items():
                f.write(f'"{name}"="{rgb[0]} {rgb[1]} {rgb[2]}"\r\n')
        self.addCleanup(stop_wine_server, prefix)
        self.session.run([from_build("TINDREL_WINE_RUN"), prefix, "reg", "import", reg],
                         timeout=300)
        self.app = start_program(self.session, env={
            "TZ": "UTC", "LC_ALL": "en_US.UTF-8", "LANG": "en_US.UTF-8"})
        self.probe = Probe(self.session)
        self.main = self.app.wait_window("Tindrel", timeout=START_TIMEOUT)
        self.shots = tempfile.mkdtemp(dir=self.session.dir)

    def screen(self, name, ready):
        path = os.path.join(self.shots, name + ".png")

        def shot():
            screen = Screen(self.session.screenshot(path))
            return screen if ready(screen) else None
        screen = desktop.wait_for(shot, timeout=TIMEOUT, what=f"{name} painted")
        folder = os.environ.get("TINDREL_SCREENSHOTS")
        if folder:
            shutil.copy(path, os.path.join(folder, f"wine-{name}.png"))
        return screen

    def test_controls_edges_and_menus_take_the_system_colours(self):
        self.main.keys("alt+h", "a")
        about = self.app.wait_window("About Tindrel", timeout=TIMEOUT)
        self.session.run(["xdotool", "windowmove", str(about.id), "20", "40"])
        self.session.run(["xdotool", "windowmove", str(self.main.id), "0", "400"])
        desktop.wait_for(self.main.geometry, lambda g: g[1] >= 400, what="the main window moved")
        desktop.wait_for(about.geometry, lambda g: g[1] < 400, what="the About window moved")
        rows = desktop.wait_for(
            self.probe.windows,
            lambda rows: {r["text"]: r["y"] > 300 for r in rows if r["kind"] == "window"}
            == {"Tindrel": True, "About Tindrel": False},
            TIMEOUT, "both windows where they were moved")
        by_handle = {r["handle"]: r for r in rows}

        def client_origin(r):
            """Where a window's client area starts on the screen: a control's place is in
            its parent's client area, and a top-level window's frame is even all round
            but for the caption and menu bar above."""
            border = (r["width"] - r["client_width"]) // 2
            if r["kind"] == "window":
                return (r["x"] + border, r["y"] + r["height"] - border - r["client_height"])
            x, y = client_origin(by_handle[r["parent"]])
            return (x + r["x"] + border, y + r["y"] + border)

        def rect(r):
            if r["kind"] == "window":
                return (r["x"], r["y"], r["width"], r["height"])
            x, y = client_origin(by_handle[r["parent"]])
            return (x + r["x"], y + r["y"], r["width"], r["height"])
        labels = [r for r in rows if r["cls"].lower() == "static"]
        boxes = [r for r in rows if r["exstyle"] & WS_EX_CLIENTEDGE]
        buttons = [r for r in rows if r["cls"].lower() == "button"]
        self.assertGreaterEqual(len(labels), 10, rows)
        self.assertEqual(len(boxes), 3, rows)

        face = COLOURS["ButtonFace"]
        screen = self.screen("high-contrast", lambda s: all(
            text_contrast(s, rect(r))[0] > 1.5 for r in labels))

        for r in labels:
            with self.subTest(label=r["text"]):
                ratio, background = text_contrast(screen, rect(r))
                self.assertEqual(background, face)
                self.assertGreaterEqual(ratio, 4.5)
        for r in buttons:
            with self.subTest(button=r["text"]):
                ratio, background = text_contrast(screen, rect(r))
                self.assertEqual(background, face)
                self.assertGreaterEqual(ratio, 4.5)
        for r in boxes:
            lines = edges(screen, rect(r))
            with self.subTest(box=rect(r), lines=lines):
                self.assertEqual(lines, {k: COLOURS[v] for k, v in EDGE.items()})

        # The menu bar, just above the main window's client area, and an open menu.
        top = next(r for r in rows if r["kind"] == "window" and r["text"] == "Tindrel")
        x, y = client_origin(top)
        bar = (x, y - MENU_BAR, top["client_width"], MENU_BAR)
        ratio, background = text_contrast(screen, bar)
        self.assertEqual(background, COLOURS["MenuBar"])
        self.assertGreaterEqual(ratio, 4.5)

        self.main.keys("alt+o")
        popup = desktop.wait_for(
            self.probe.windows,
            lambda rows: [r for r in rows if r["kind"] == "window" and r["cls"] == "#32768"],
            TIMEOUT, "the Options menu open")[0]
        screen = self.screen("high-contrast-menu",
                             lambda s: text_contrast(s, rect(popup))[0] > 1.5)
        pixels = set(screen.pixels(*rect(popup)))
        self.assertIn(COLOURS["Menu"], pixels)
        self.assertIn(COLOURS["MenuText"], pixels)
        # The first item is highlighted as the menu opens from the keyboard (menus that are
        # not flat take Hilight, not MenuHilight).
        self.assertIn(COLOURS["Hilight"], pixels)
        self.main.keys("Escape")


if __name__ == "__main__":
    unittest.main(verbosity=2)
