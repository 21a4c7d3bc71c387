"""Windows programs under Wine on the private desktop of tests/e2e/desktop.py.

The build passes the program and a Wine prefix of the test's own in the environment:
TINDREL_EXE, TINDREL_WINEPREFIX, TINDREL_WINE_RUN (the script that runs a program in
that prefix: cmake/wine64-run.sh or tests/win32/wine32-run.sh) and TINDREL_WINESERVER.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import desktop  # noqa: E402  (the shared harness)


def from_build(name):
    value = os.environ.get(name)
    if not value:
        raise SystemExit(f"{name} is not set; run this test through CTest")
    return value


def stop_wine_server(prefix):
    """Ends the prefix's Wine server and with it every Windows process still in it."""
    subprocess.run([from_build("TINDREL_WINESERVER"), "-k"],
                   env={**os.environ, "WINEPREFIX": prefix},
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                   timeout=30)


def set_prefix_dpi(session, prefix, dpi, env=None):
    """Sets the screen's dpi as winecfg does; the programs started afterwards lay out at
    it (Wine 8 and 10 read it as a program starts)."""
    session.run([from_build("TINDREL_WINE_RUN"), prefix, "reg", "add",
                 r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                 "/d", str(dpi), "/f"], timeout=300, env=env)


def start_wine_session(session, timeout):
    """Starts the Wine session of TINDREL_WINEPREFIX on the session's display with the
    clock as it is, and keeps it, services and all, until the session closes. A program
    whose clock is stopped must not start the session itself: Wine 10's wineboot, which
    every new session runs, divides by the time that passes while it measures the
    processor's clock."""
    prefix = from_build("TINDREL_WINEPREFIX")
    session.add_cleanup(lambda: stop_wine_server(prefix))
    # A server that stays when its last program has ended, and its services started.
    for argv in ([from_build("TINDREL_WINESERVER"), "-p"],
                 [from_build("TINDREL_WINE_RUN"), prefix, "wineboot"]):
        step = session.launch(argv, env={"WINEPREFIX": prefix})
        if step.wait_exit(timeout) != 0:
            raise desktop.CommandFailed(f"{' '.join(argv)} failed: {step.output()}")


def start_program(session, env=None):
    """Starts TINDREL_EXE in the session; its Wine server ends when the session closes."""
    prefix = from_build("TINDREL_WINEPREFIX")
    session.add_cleanup(lambda: stop_wine_server(prefix))
    return session.launch([from_build("TINDREL_WINE_RUN"), prefix, from_build("TINDREL_EXE")],
                          env=env)
