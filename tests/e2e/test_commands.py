"""The menu commands and the About window of the real program, typed through the X
keyboard: Always on top, About, Set Date and Time, Exit, and the lifetime of both windows."""

import os
import stat

import clock
import desktop
from clock import TindrelTest

ABOVE = "_NET_WM_STATE_ABOVE"


class CommandsTest(TindrelTest):

    def open_about(self, main, app):
        main.keys("alt+h", "a")
        return app.wait_window(clock.ABOUT_TITLE)

    def toggle_on_top(self, main, on, keys=("ctrl+a",)):
        """Ctrl+A, then wait for the window manager to show the new state. Since the program
        handles its input in order, this also proves that earlier keys were handled."""
        main.keys(*keys)
        desktop.wait_for(main.states, lambda s: (ABOVE in s) == on, timeout=5,
                         what=f"{ABOVE} {'set' if on else 'cleared'}")

    def about_windows(self, app):
        return app.windows(clock.ABOUT_TITLE)


class AlwaysOnTop(CommandsTest):

    def test_always_on_top_twice_sets_and_clears_above_keeping_place_and_size(self):
        app, main = self.start(clock="1999-12-31 23:59:50")
        before = main.geometry(), main.normal_hints()
        # The shortcut, then the menu's access keys, each twice.
        for keys in (("ctrl+a",), ("alt+o", "a")):
            for on in (True, False):
                with self.subTest(keys=keys, on=on):
                    self.toggle_on_top(main, on, keys)
                    self.assertEqual((main.geometry(), main.normal_hints()), before)
        self.assertEqual(main.title(), clock.MAIN_TITLE)

    def test_main_window_on_top_covers_an_overlapping_about_window(self):
        app, main = self.start(clock="1999-12-31 23:59:50")
        self.toggle_on_top(main, True)
        about = self.open_about(main, app)
        x, y, _, _ = main.geometry()
        self.session.run(["xdotool", "windowmove", str(about.id), str(x + 40), str(y + 20)])
        about.activate()
        stacking = desktop.wait_for(
            self.session.stacking, lambda s: about.id in s and main.id in s, timeout=5,
            what="both windows in the stacking order")
        self.assertGreater(stacking.index(main.id), stacking.index(about.id),
                           "the About window is above the on-top main window")
        self.assertNotIn(ABOVE, about.states())
        self.session.screenshot(os.path.join(self.session.dir, "on-top.png"))
        # Off again: the About window, being active, may come to the front.
        self.toggle_on_top(main, False)
        about.activate()
        stacking = self.session.stacking()
        self.assertGreater(stacking.index(about.id), stacking.index(main.id))


class AboutWindow(CommandsTest):

    def test_about_opens_one_window_without_taskbar_entry(self):
        app, main = self.start(clock="1999-12-31 23:59:50")
        about = self.open_about(main, app)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", about.states())
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", main.states())
        self.assertNotEqual(about.transient_for(), main.id)
        hints = about.normal_hints()
        self.assertEqual(hints.get("minimum size"), hints.get("maximum size"), hints)
        self.assertEqual(about.geometry()[2:], (313, 167))
        # Close only: no minimise and no maximise (openbox itself draws the buttons anyway).
        self.assertEqual(about.motif_functions() & {"minimize", "maximize", "close"},
                         {"close"})
        self.assertIn((16, 16), about.icon_sizes())
        # Its texts, read from the program; the tagline keeps its run of ten spaces.
        nodes = list(desktop.walk(self.session.accessible_tree(pid=app.pid)))
        labels = [n["name"] for n in nodes if n["role"] == "label"]
        self.assertIn("The Millennium is almost here...          Are your computers ready?",
                      labels)
        self.assertIn("Tindrel", labels)
        self.assertTrue(any(t.startswith("Email: ") for t in labels), labels)
        self.assertTrue(any(t.startswith("Web: ") for t in labels), labels)
        self.assertIn(("push button", "Exit"), [(n["role"], n["name"]) for n in nodes])

        # A second About: still one window. Ctrl+A after it proves it was handled.
        main.keys("alt+h", "a")
        self.toggle_on_top(main, True)
        self.assertEqual(self.about_windows(app), [about])
        # The main window goes on ticking meanwhile.
        first = self.lines(app)[1]
        desktop.wait_for(lambda: self.lines(app)[1], lambda line: line != first, timeout=5,
                         what="the clock to tick with the About window open")

    def test_keys_in_the_about_window(self):
        # (key, closes the window)
        for key, closes in (("Return", True), ("alt+x", True), ("Escape", False)):
            with self.subTest(key=key):
                app, main = self.start(clock="1999-12-31 23:59:50")
                about = self.open_about(main, app)
                about.keys(key)
                if closes:
                    desktop.wait_for(lambda: self.about_windows(app), lambda w: not w,
                                     timeout=5, what=f"{key} to close the About window")
                else:
                    self.toggle_on_top(main, True)
                    self.assertEqual(self.about_windows(app), [about])
                self.assertTrue(app.running())
                self.assertEqual(main.title(), clock.MAIN_TITLE)
                app.stop()

    def test_about_again_after_closing_it_builds_a_new_window(self):
        app, main = self.start(clock="1999-12-31 23:59:50")
        first = self.open_about(main, app)
        size = first.geometry()[2:]
        first.close()
        desktop.wait_for(lambda: self.about_windows(app), lambda w: not w, timeout=5,
                         what="the About window to close")
        self.assertTrue(app.running())
        second = self.open_about(main, app)
        self.assertEqual(second.geometry()[2:], size)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", second.states())


class SetDateAndTime(CommandsTest):

    def settings_stub(self):
        """A bin folder whose gnome-control-center writes its arguments to a log."""
        folder = os.path.join(self.session.dir, "stub-bin")
        os.mkdir(folder)
        log = os.path.join(self.session.dir, "settings-calls")
        stub = os.path.join(folder, "gnome-control-center")
        with open(stub, "w") as f:
            f.write(f'#!/bin/sh\necho "${{QT_QPA_PLATFORM-unset}}" >> "{log}.platform"\n'
                    f'env -0 > "{log}.env"\necho "$*" >> "{log}"\n')
        os.chmod(stub, os.stat(stub).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        return folder, log

    def calls(self, log):
        try:
            with open(log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def test_ctrl_s_twice_starts_the_settings_program_twice(self):
        folder, log = self.settings_stub()
        app, main = self.start(clock="1999-12-31 23:59:50", extra={
            "PATH": f"{folder}:/usr/bin:/bin", "XDG_CURRENT_DESKTOP": "GNOME"})
        for count in (1, 2):
            main.keys("ctrl+s")
            desktop.wait_for(lambda: self.calls(log), lambda c: len(c) == count, timeout=5,
                             what=f"settings program start number {count}")
        self.assertEqual(self.calls(log), ["datetime", "datetime"])
        self.assertTrue(app.running())
        # It gets the environment the clock was started with, none of what the clock set
        # for its toolkit (the shell adds its own few, libfaketime its shared clock).
        shell = ("PWD", "OLDPWD", "SHLVL", "_", "FAKETIME_SHARED")
        given, got = (self.environment(f"/proc/{app.pid}/environ", shell),
                      self.environment(f"{log}.env", shell))
        self.assertEqual({k: (given.get(k), got.get(k)) for k in given.keys() | got.keys()
                          if given.get(k) != got.get(k)}, {})

    @staticmethod
    def environment(path, leave_out):
        with open(path, "rb") as f:
            pairs = [entry.split(b"=", 1) for entry in f.read().split(b"\0") if entry]
        return {key.decode(): value for key, value in pairs if key.decode() not in leave_out}

    def test_wayland_users_platform_setting_runs_on_x11_and_reaches_the_settings(self):
        # Wayland users often set QT_QPA_PLATFORM=wayland for every program. The clock still
        # runs on X11 (here without any Wayland compositor or plugin behind the setting), and
        # the settings program gets the user's setting as it was.
        folder, log = self.settings_stub()
        app, main = self.start(clock="1999-12-31 23:59:50", extra={
            "PATH": f"{folder}:/usr/bin:/bin", "XDG_CURRENT_DESKTOP": "GNOME",
            "QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-tindrel-none"})
        main.keys("ctrl+s")
        desktop.wait_for(lambda: self.calls(log), lambda c: c == ["datetime"], timeout=5,
                         what="the settings program started")
        self.assertEqual(self.calls(log + ".platform"), ["wayland"])

    def test_without_a_settings_program_an_error_shows_and_the_clock_runs_on(self):
        empty = os.path.join(self.session.dir, "empty-bin")
        os.mkdir(empty)
        app, main = self.start(clock="1999-12-31 23:59:50", extra={
            "PATH": empty, "XDG_CURRENT_DESKTOP": "GNOME"})
        main.keys("ctrl+s")
        others = desktop.wait_for(lambda: [w for w in app.windows() if w != main],
                                  lambda w: len(w) == 1, timeout=5,
                                  what="an error message window")
        message = others[0]
        self.session.screenshot(os.path.join(self.session.dir, "settings-error.png"))
        # It says what could not be started.
        texts = " ".join(n["name"] for n in desktop.walk(self.session.accessible_tree(pid=app.pid)))
        self.assertIn("gnome-control-center", texts)
        first = self.lines(app)[1]
        desktop.wait_for(lambda: self.lines(app)[1], lambda line: line != first, timeout=5,
                         what="the clock to tick with the message open")
        message.keys("Return")
        desktop.wait_for(lambda: [w for w in app.windows() if w != main],
                         lambda w: not w, timeout=5, what="the message to close")
        self.assertTrue(app.running())
        self.assertEqual(main.title(), clock.MAIN_TITLE)


class Lifetime(CommandsTest):

    def test_closing_main_leaves_about_then_closing_about_ends_with_status_0(self):
        app, main = self.start(clock="1999-12-31 23:59:50")
        about = self.open_about(main, app)
        main.close()
        desktop.wait_for(lambda: main.is_managed(), lambda managed: not managed, timeout=5,
                         what="the main window to close")
        # The program still answers: its accessibility tree has the About window only.
        tree = self.session.accessible_tree(pid=app.pid)
        names = [n["name"] for n in desktop.walk(tree)]
        self.assertIn("Tindrel", names)           # the About window's product name
        self.assertNotIn("Current Date and Time:", names)
        self.assertTrue(app.running())
        self.assertEqual(self.about_windows(app), [about])
        about.close()
        self.assertEqual(app.wait_exit(), 0)

    def test_exit_command_ends_the_program_with_status_0(self):
        for with_about in (False, True):
            with self.subTest(with_about=with_about):
                app, main = self.start(clock="1999-12-31 23:59:50")
                if with_about:
                    self.open_about(main, app)
                main.keys("alt+o", "x")
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.windows(), [])


if __name__ == "__main__":
    import unittest
    unittest.main()
