#!/usr/bin/env python3
"""Hostile start: the clock is started without a display, with an X server that cannot be
reached, with an unwritable home, a bogus locale and no session bus. Each start either runs
normally or ends at once with one clear line and a non-zero status: never a core dump,
never a hang, never a process left behind. Then, as an ordinary user, at resource limits
too low to start: each ends within 5 s with status 1 and a last line naming the cause.

    hostile.py PROGRAM
"""

from __future__ import annotations

import argparse
import os
import resource
import shutil
import sys
import tempfile
import uuid

import proofkit
from proofkit import desktop

def free_display():
    """A display number with no X server behind it, :99 if that one is free."""
    for number in [99] + list(range(100, 200)):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise RuntimeError("no free display number")


# name, environment changes (None removes), whether the clock can run at all.
CASES = [
    ("no display", {"DISPLAY": None, "WAYLAND_DISPLAY": None}, False),
    ("unreachable X server", {"DISPLAY": free_display(), "WAYLAND_DISPLAY": None}, False),
    # Root may write anywhere a mode allows; nothing can be made under /proc.
    ("unwritable home", {"HOME": "/proc", "XDG_CACHE_HOME": None, "XDG_CONFIG_HOME": None,
                         "XDG_DATA_HOME": None, "XDG_RUNTIME_DIR": None}, True),
    ("bogus locale", {"LANG": "xx_XX.BOGUS", "LC_ALL": "zz_ZZ@nothing", "LC_TIME": "qq"}, True),
    ("no session bus", {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}, True),
    ("all of the last three", {
        "HOME": "/proc", "XDG_CACHE_HOME": None, "XDG_CONFIG_HOME": None,
        "XDG_DATA_HOME": None, "XDG_RUNTIME_DIR": None, "LANG": "xx_XX.BOGUS",
        "LC_ALL": "zz_ZZ@nothing", "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"},
     True),
    # A Wayland session without XWayland whose compositor is gone, and a platform forced
    # on the toolkit with no display behind it.
    ("dead Wayland socket", {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-tindrel-none"},
     False),
    ("unreachable X server and dead Wayland socket",
     {"DISPLAY": free_display(), "WAYLAND_DISPLAY": "wayland-tindrel-none"}, False),
    ("QT_QPA_PLATFORM=xcb, no display", {"DISPLAY": None, "WAYLAND_DISPLAY": None,
                                          "QT_QPA_PLATFORM": "xcb"}, False),
]


MIB = 1 << 20
# name, prlimit options, the line the clock ends with, whether it may also start. Where the
# address space just suffices depends on the build and the libraries (here ~100 MiB): the
# sweep must show the line below it and a normal start above it, never anything else.
LIMITS = [
    ("two processes for the user", ["--nproc=2"], "tindrel: cannot create a thread", False),
    *[(f"{mib} MiB of address space", [f"--as={mib * MIB}"], "tindrel: out of memory", mib > 92)
      for mib in (80, 92, 96, 99, 103, 106, 110)],
    *[(f"{count} open files", [f"--nofile={count}"], "tindrel: too many open files", False)
      for count in (4, 5, 6, 7)],
]
LIMIT_TIME = 5.0


def idle_uid():
    """A user id that runs no process, so that its process count is the clock's alone."""
    used = set()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                used.add(os.stat(f"/proc/{entry}").st_uid)
            except OSError:
                pass
    return next(uid for uid in range(61000, 62000) if uid not in used)


def run_limit(session, program, name, options, expected, may_run):
    """Failures of one start at a resource limit, as texts, and whether it ran."""
    uid = idle_uid()
    runtime = tempfile.mkdtemp(prefix="tindrel-limit-")
    os.chown(runtime, uid, uid)
    marker = uuid.uuid4().hex
    app = session.launch(
        ["prlimit", *options, "--", "setpriv", f"--reuid={uid}", f"--regid={uid}",
         "--clear-groups", program],
        env={desktop.SESSION_MARKER: marker, "XDG_RUNTIME_DIR": runtime, "HOME": runtime,
             "LC_ALL": "C.UTF-8"})
    failures = []
    ran = False
    try:
        # An end, or (where the limit may suffice) the window.
        desktop.wait_for(lambda: not app.running() or (may_run and app.windows("Tindrel")),
                         timeout=LIMIT_TIME, what="an end or the window")
    except desktop.WaitTimeout:
        failures.append(f"neither ended nor showed its window within {LIMIT_TIME} s; "
                        f"its threads: {' '.join(proofkit.threads_of(app.pid))}")
    if app.running() and not failures:
        ran = True
        app.wait_window("Tindrel").close()
        status = app.wait_exit()
        if status != 0:
            failures.append(f"ran, then ended with status {status} when its window was closed")
    elif not failures:
        status = app.process.returncode
        lines = [line for line in app.output().splitlines() if line.strip()]
        if status != 1:
            failures.append(f"ended with status {status} (a negative one is a signal)")
        ours = [line for line in lines if line.startswith("tindrel:")]
        if len(ours) != 1 or not lines[-1].startswith(expected):
            failures.append(f"did not end with one line {expected!r}: {lines[-6:]}")
    app.stop()
    try:
        desktop.wait_for(lambda: desktop.processes_with_marker(marker),
                         check=lambda p: not p, timeout=5, what="the case's processes to end")
    except desktop.WaitTimeout:
        failures.append(f"left behind: {desktop.processes_with_marker(marker)}")
    shutil.rmtree(runtime, ignore_errors=True)
    said = " | ".join(line for line in app.output().splitlines() if line.strip())
    proofkit.report("limit", case=repr(name), status=app.process.returncode, ran=ran,
                    said=repr(said[-200:]))
    return [f"{name}: {f}" for f in failures], ran


def run_case(session, program, name, changes, runs, timeout):
    """Failures of one case, as texts."""
    # A session marker of the case's own: what the case leaves behind is found by it.
    marker = uuid.uuid4().hex
    app = session.launch([program], env={**changes, desktop.SESSION_MARKER: marker})
    failures = []
    if runs:
        try:
            window = app.wait_window("Tindrel", timeout=timeout)
            window.close()
            status = app.wait_exit(timeout)
            if status != 0:
                failures.append(f"ended with status {status} when its window was closed")
        except desktop.WaitTimeout as error:
            failures.append(f"{str(error).splitlines()[0]}; its threads: "
                            f"{' '.join(proofkit.threads_of(app.pid))}")
    else:
        try:
            status = app.wait_exit(timeout)
        except desktop.WaitTimeout:
            failures.append(f"still running after {timeout} s: a hang")
            status = None
        if status is not None:
            if status < 0:
                failures.append(f"killed by signal {-status} (a crash, not a clean end)")
            elif status == 0:
                failures.append("ended with status 0 although it could not run")
            lines = [line for line in app.output().splitlines() if line.strip()]
            if len(lines) != 1:
                failures.append(f"said {len(lines)} lines instead of one: {lines[:6]}")
    app.stop()
    try:
        desktop.wait_for(lambda: desktop.processes_with_marker(marker),
                         check=lambda p: not p, timeout=5, what="the case's processes to end")
        left = []
    except desktop.WaitTimeout:
        left = desktop.processes_with_marker(marker)
    if left:
        failures.append(f"left behind: {left}")
        for pid, _ in left:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
    output = " | ".join(line for line in app.output().splitlines() if line.strip())
    proofkit.report("hostile", case=repr(name), status=app.process.returncode,
                    said=repr(output[:300]))
    return [f"{name}: {f}" for f in failures]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--timeout", type=float, default=20.0)
    args = parser.parse_args()
    # A crash must show as a signal here, not leave core files in the build tree.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    failures = []
    with desktop.Session() as session:
        for name, changes, runs in CASES:
            failures += run_case(session, args.program, name, changes, runs, args.timeout)
        started = []
        for name, options, expected, may_run in LIMITS:
            case_failures, ran = run_limit(session, args.program, name, options, expected,
                                           may_run)
            failures += case_failures
            if ran:
                started.append(name)
        if not started:
            failures.append("the address space sweep never reaches a limit that suffices")
    return proofkit.verdict(session, failures)


if __name__ == "__main__":
    sys.exit(main())
