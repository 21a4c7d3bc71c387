"""Both windows in the light, dark and high-contrast schemes of tests/e2e/schemes.py, read
from screenshots of the real program: every label's text against its own background, and
each panel's border, which must stay a closed, sunken frame: darker above and left, lighter
below and right, every side standing out from the window around it.

TINDREL_SCREENSHOTS=DIR keeps each scheme's screenshot there.
"""

import os
import shutil
import unittest

import clock
import desktop
import schemes
from pixels import Screen, commonest, contrast, edges, luminance, text_contrast
from clock import TindrelTest

STILL = "2027-09-29 12:59:58"     # every field two digits, the clock standing still
TEXT_CONTRAST = 4.5               # readable text
EDGE_CONTRAST = 1.2               # a line that does not melt into the window
PANELS = {"panel", "image"}       # the picture boxes as the accessibility tree names them


def clip(rect, bounds):
    x, y, w, h = rect
    bx, by, bw, bh = bounds
    left, top = max(x, bx), max(y, by)
    right, bottom = min(x + w, bx + bw), min(y + h, by + bh)
    return (left, top, right - left, bottom - top)


class SchemeLook(TindrelTest):
    """Both windows of one program in a scheme, and what must hold of them."""

    def show(self, scheme):
        """Starts the program in the scheme with the About window open beside the main one;
        returns ({window title: (window rect, [panel rects], [(label, rect)])}, screen)."""
        windows = self.open(scheme.apply(self.session))
        return windows, self.look(windows, scheme.name)

    def open(self, env, running=False):
        """Starts the program with `env`, opens the About window and places both apart;
        returns {window title: (window rect, [panel rects], [(label, rect)])}. The clock
        stands still at STILL, or with `running` goes on from there."""
        app, main = self.start(clock=STILL, running=running, extra=env)
        about = clock.open_about_apart(self.session, app, main)

        # Places inside each window, from the accessibility tree, moved to where the
        # window is now.
        tree = self.session.accessible_tree(pid=app.pid)
        windows = {}
        for top in tree["children"]:
            window = main if top["name"] == clock.MAIN_TITLE else about
            wx, wy, ww, wh = window.geometry()
            ox, oy = top["extents"][:2]
            # Qt tells places in its own pixels, which a fractional scale (MATE's 100 dpi)
            # makes other than the screen's; a box of w of them covers int(w * scale) of
            # the screen's, the fraction dropped, as Qt 6.8 draws its frames.
            scale = self.session.toolkit_scale()

            def here(extents):
                x, y, w, h = extents
                return (wx + round((x - ox) * scale), wy + round((y - oy) * scale),
                        int(w * scale + 1e-6), int(h * scale + 1e-6))
            panels, labels = [], []
            for node in desktop.walk(top):
                if node["role"] in PANELS:
                    panels.append(here(node["extents"]))
                elif node["role"] == "label" and node["name"]:
                    labels.append((node["name"], here(node["extents"])))
            # A label shows only inside its panel's border, or else inside its window.
            shown = []
            for name, rect in labels:
                around = (wx, wy, ww, wh)
                for p in panels:
                    inside = (p[0] + 2, p[1] + 2, p[2] - 4, p[3] - 4)
                    if clip(rect[:2] + (1, 1), inside)[2:] == (1, 1):
                        around = inside
                shown.append((name, clip(rect, around)))
            windows[top["name"]] = ((wx, wy, ww, wh), panels, shown)
        self.assertEqual(set(windows), {clock.MAIN_TITLE, clock.ABOUT_TITLE}, windows)
        return windows

    def look(self, windows, name, ready=lambda screen: True):
        """A screenshot once every label's text is on it and `ready` holds."""
        path = os.path.join(self.session.dir, f"{name}.png")

        def painted():
            """The screen once it is ready with every label's text on it; else what is not."""
            screen = Screen(self.session.screenshot(path))
            faint = {label: round(ratio, 2) for _, _, shown in windows.values()
                     for label, rect in shown
                     if (ratio := text_contrast(screen, rect)[0]) <= 1.5}
            colours = ready(screen)
            if colours and not faint:
                return screen, None
            return None, {"ready": colours, "faint labels": faint}
        screen, _ = desktop.wait_for(painted, lambda p: p[0] is not None,
                                     what=f"both windows painted ({name})")
        folder = os.environ.get("TINDREL_SCREENSHOTS")
        if folder:
            shutil.copy(path, os.path.join(folder, f"linux-scheme-{name}.png"))
        return screen

    def assert_readable_and_sunken(self, scheme, windows, screen):
        for title, (bounds, panels, labels) in windows.items():
            window_colour = commonest(screen.pixels(*bounds))
            if scheme.dark:
                # The scheme reached the program: a dark window, not the default light one.
                self.assertLess(luminance(window_colour), 0.2, (title, window_colour))
            for label, rect in labels:
                with self.subTest(window=title, label=label):
                    ratio, background = text_contrast(screen, rect)
                    self.assertGreaterEqual(ratio, TEXT_CONTRAST, (rect, background))
            self.assertTrue(panels, title)
            for rect in panels:
                lines = edges(screen, rect)
                with self.subTest(window=title, panel=rect, lines=lines, window_colour=window_colour):
                    # Closed: each side has a line that stands out from the window.
                    for side in ("top", "left", "bottom", "right"):
                        seen = max(contrast(lines[(side, ring)], window_colour)
                                   for ring in ("outer", "inner"))
                        self.assertGreaterEqual(seen, EDGE_CONTRAST, f"the {side} side vanishes")
                    # Sunken: above and left darker than below and right, ring by ring.
                    for ring in ("outer", "inner"):
                        for dark, light in (("top", "bottom"), ("left", "right")):
                            self.assertLess(luminance(lines[(dark, ring)]),
                                            luminance(lines[(light, ring)]),
                                            f"{ring} {dark} not darker than {ring} {light}")


class Schemes(SchemeLook):
    """One test per scheme, the program started in it."""

    def check(self, name):
        scheme = schemes.SCHEMES[name]
        windows, screen = self.show(scheme)
        self.assert_readable_and_sunken(scheme, windows, screen)


for _name in schemes.SCHEMES:
    setattr(Schemes, f"test_{_name}", lambda self, name=_name: self.check(name))


def window_colours(windows, screen):
    return {title: commonest(screen.pixels(*bounds)) for title, (bounds, _, _) in windows.items()}


class SchemeChanging(SchemeLook):
    """The desk changes its scheme while the program runs: both windows repaint in the new
    one at once, readable and with sunken panels."""

    def setUp(self):
        super().setUp()
        version = clock.qt_version()
        # Qt 6.4's GTK3 and KDE themes read the scheme once, at start.
        if version is not None and version < (6, 5, 0):
            self.skipTest(f"Qt {version} does not follow a scheme changed while running")

    def change(self, windows, before, after, switch):
        self.look(windows, f"{before.name}-first",
                  ready=lambda screen: all(luminance(c) > 0.5
                                           for c in window_colours(windows, screen).values()))
        switch()
        screen = self.look(windows, f"{after.name}-then",
                           ready=lambda screen: all(luminance(c) < 0.2
                                                    for c in window_colours(windows, screen).values()))
        self.assert_readable_and_sunken(after, windows, screen)


class SchemeChange(SchemeChanging):

    def test_gtk_theme_through_xsettings(self):
        # GNOME's settings daemon hands GTK the theme name over XSETTINGS.
        xsettings = schemes.XSettings(self.session, "Adwaita")
        windows = self.open({"XDG_CURRENT_DESKTOP": "GNOME", "QT_QPA_PLATFORMTHEME": None})
        self.change(windows, schemes.SCHEMES["light"], schemes.SCHEMES["adwaita_dark"],
                    lambda: xsettings.set_theme("Adwaita-dark"))


class KdeSchemeChange(SchemeChanging):
    """On the Plasma desk, with KDE's own Qt theme (Plasma 6; Debian 12's Plasma 5 leaves
    Qt 6 programs to Qt's KDE theme, which reads kdeglobals once)."""

    DESK = "plasma"

    def test_kde_colour_scheme_through_notify_change(self):
        # As plasma-apply-colorscheme does: the scheme's colours written into kdeglobals,
        # then KGlobalSettings' notifyChange(PaletteChanged, 0) on the session bus. With
        # the clock stopped (libfaketime without its "@"), KDE's theme does not take the
        # change, in any Qt program: so it runs.
        windows = self.open({}, running=True)
        dark = schemes.SCHEMES["breeze_dark"]

        def switch():
            path = os.path.join(self.session.env["XDG_CONFIG_HOME"], "kdeglobals")
            with open(path, "w", encoding="utf-8") as f:
                f.write(self.session.desk.config["kdeglobals"] + "\n" +
                        schemes.kdeglobals("BreezeDark", schemes.BREEZE_DARK))
            self.session.run(["dbus-send", "--session", "--type=signal", "/KGlobalSettings",
                              "org.kde.KGlobalSettings.notifyChange", "int32:0", "int32:0"])
        self.change(windows, schemes.SCHEMES["light"], dark, switch)
