"""Colour schemes as desktops set them up for a Qt program, each written into a session's
XDG_CONFIG_HOME: the generic light look, GTK's Adwaita-dark through Qt's GTK3 theme, KDE's
Breeze Dark and a black high-contrast KDE scheme through Qt's KDE theme (kdeglobals), and
qt6ct's "darker".

    scheme = SCHEMES["breeze_dark"]
    env = scheme.apply(session)      # writes its files; the program's extra environment
"""

import os
import signal

# KDE colour groups as kdeglobals holds them: (background, foreground) per group, with
# the selection's pair. Only what Qt's KDE theme reads is written.
BREEZE_DARK = {
    "Window": ((49, 54, 59), (252, 252, 252)),
    "Button": ((49, 54, 59), (252, 252, 252)),
    "View": ((35, 38, 41), (252, 252, 252)),
    "Selection": ((61, 174, 233), (252, 252, 252)),
    "Tooltip": ((49, 54, 59), (252, 252, 252)),
}
HIGH_CONTRAST_BLACK = {
    "Window": ((0, 0, 0), (255, 255, 255)),
    "Button": ((0, 0, 0), (255, 255, 255)),
    "View": ((0, 0, 0), (255, 255, 255)),
    "Selection": ((255, 255, 0), (0, 0, 0)),
    "Tooltip": ((0, 0, 0), (255, 255, 255)),
}


def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def kdeglobals(name, groups):
    """The text of a kdeglobals file naming the colour scheme `name` with those groups."""
    def rgb(c):
        return ",".join(str(v) for v in c)
    lines = ["[General]", f"ColorScheme={name}", ""]
    for group, (background, foreground) in groups.items():
        lines += [f"[Colors:{group}]", f"BackgroundNormal={rgb(background)}",
                  f"BackgroundAlternate={rgb(background)}",
                  f"ForegroundNormal={rgb(foreground)}", f"ForegroundInactive={rgb(foreground)}",
                  "ForegroundLink=41,128,185", "ForegroundVisited=127,140,141", ""]
    return "\n".join(lines)


class Scheme:
    """A scheme's name, whether it is dark, and how a session gets it."""

    def __init__(self, name, dark, env, files=None):
        self.name, self.dark = name, dark
        self.env = env
        self.files = files or {}      # path under XDG_CONFIG_HOME: text

    def apply(self, session):
        """Writes the scheme's files into the session's configuration folder and returns
        the environment the program needs on top of the session's."""
        config = session.env["XDG_CONFIG_HOME"]
        for path, text in self.files.items():
            _write(os.path.join(config, path), text)
        # No desktop unless the scheme names one: the generic theme.
        env = {"XDG_CURRENT_DESKTOP": None, "QT_QPA_PLATFORMTHEME": None,
               "KDE_SESSION_VERSION": None, "KDE_FULL_SESSION": None}
        env.update(self.env)
        return env

    def __repr__(self):
        return self.name


KDE_ENV = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "5", "KDE_FULL_SESSION": "true"}

SCHEMES = {s.name: s for s in [
    Scheme("light", False, {}),
    # A GNOME user's theme choice reaches GTK as its theme name; without a settings daemon
    # GTK reads it from settings.ini.
    Scheme("adwaita_dark", True, {"XDG_CURRENT_DESKTOP": "GNOME"}, {
        "gtk-3.0/settings.ini":
            "[Settings]\ngtk-theme-name=Adwaita-dark\ngtk-application-prefer-dark-theme=1\n"}),
    Scheme("breeze_dark", True, KDE_ENV, {"kdeglobals": kdeglobals("BreezeDark", BREEZE_DARK)}),
    Scheme("qt6ct_darker", True, {"QT_QPA_PLATFORMTHEME": "qt6ct"}, {
        "qt6ct/qt6ct.conf":
            "[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
            "custom_palette=true\nstyle=Fusion\n"}),
    Scheme("high_contrast", True, KDE_ENV,
           {"kdeglobals": kdeglobals("HighContrastBlack", HIGH_CONTRAST_BLACK)}),
]}


class XSettings:
    """GTK's theme name handed to programs over XSETTINGS, as GNOME's settings daemon
    does: xsettingsd, which reads its file again on SIGHUP.

        xsettings = XSettings(session, "Adwaita")
        xsettings.set_theme("Adwaita-dark")
    """

    def __init__(self, session, theme):
        self.config = os.path.join(session.dir, "xsettingsd.conf")
        self._write(theme)
        self.daemon = session.launch(["xsettingsd", "-c", self.config])

    def _write(self, theme):
        with open(self.config, "w", encoding="utf-8") as f:
            f.write(f'Net/ThemeName "{theme}"\n')

    def set_theme(self, theme):
        self._write(theme)
        os.kill(self.daemon.pid, signal.SIGHUP)
