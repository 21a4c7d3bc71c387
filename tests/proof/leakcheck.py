#!/usr/bin/env python3
"""Leak check: a few hundred ticks of the minimised clock under valgrind's memcheck, across
midnight 2000, then the window is closed. No block that the clock's own code allocated
may be lost, and no memory error may pass through its code. The noise of Qt and X is
suppressed by valgrind.supp and reported apart.

    leakcheck.py PROGRAM [--ticks 300]     # about two minutes
"""

from __future__ import annotations

import argparse
import os
import re
import sys
import time

import proofkit
from proofkit import desktop

SPEED = 10


def records(log_text):
    """(header, frames) of each error and loss record in a valgrind log."""
    blocks, current = [], None
    for line in log_text.splitlines():
        body = re.sub(r"^==\d+== ?", "", line)
        if not line.startswith("=="):
            current = None          # a generated suppression or other text
            continue
        if not body.strip():
            current = None
            continue
        if body.startswith(("   at ", "   by ")):
            if current is not None:
                current[1].append(body.strip())
        elif current is None and not body.startswith(" "):
            current = (body.strip(), [])
            blocks.append(current)
    return [b for b in blocks if b[1]]


def allocated_by_program(frames):
    """Whether the first caller below the allocator is the program's own code (a frame
    with a source location, where the libraries here come without debugging symbols)."""
    for frame in frames:
        if "vgpreload_memcheck" in frame:
            continue
        return re.search(r"\([^()]+:\d+\)$", frame) is not None
    return False


def passes_program(frames):
    return any(re.search(r"\([^()]+:\d+\)$", f) and "/usr/" not in f for f in frames)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--ticks", type=int, default=300)
    parser.add_argument("--log", help="keep valgrind's log here")
    args = parser.parse_args()
    supp = os.path.join(proofkit.HERE, "valgrind.supp")
    failures = []

    with desktop.Session() as session:
        log = args.log or os.path.join(session.dir, "valgrind.log")
        # Valgrind's start takes tens of seconds, which the sped-up clock runs through:
        # start early enough that the ticks come in both count modes most of the time.
        app = session.launch(
            # The bus check's child process ends with _exit, killed or not: its heap is
            # the parent's at the fork, which the parent's own summary covers.
            ["valgrind", "--tool=memcheck", "--leak-check=full", "--child-silent-after-fork=yes",
             "--show-leak-kinds=definite,indirect", "--num-callers=40",
             f"--suppressions={supp}", f"--log-file={log}", args.program],
            env=proofkit.clock_env("1999-12-31 23:54:00", SPEED))
        window = app.wait_window("Tindrel", timeout=180)
        window.minimise()
        first = desktop.wait_for(window.title, lambda t: t and t.startswith("D:"),
                                 timeout=60, what="a compact title", interval=0.2)
        began = time.monotonic()
        desktop.wait_for(lambda: time.monotonic() - began,
                         lambda elapsed: elapsed > args.ticks / SPEED,
                         timeout=args.ticks / SPEED + 10, what="the ticks", interval=0.5)
        last = window.title()
        window.close()
        status = app.wait_exit(timeout=120)
        with open(log, errors="replace") as f:
            text = f.read()

    summary = {k: int(v.replace(",", "")) for k, v in re.findall(
        r"(definitely lost|indirectly lost|possibly lost|suppressed): ([\d,]+) bytes", text)}
    ours = []
    other = 0
    for header, frames in records(text):
        if "lost in loss record" in header:
            if allocated_by_program(frames):
                ours.append((header, frames))
            else:
                other += 1
        elif header.startswith(("Invalid", "Conditional", "Use of", "Syscall", "Mismatched")):
            if passes_program(frames):
                ours.append((header, frames))
            else:
                other += 1
    proofkit.report("leakcheck", ticks=args.ticks, first_title=repr(first),
                    last_title=repr(last), status=status,
                    definitely_lost_bytes=summary.get("definitely lost", 0),
                    indirectly_lost_bytes=summary.get("indirectly lost", 0),
                    suppressed_bytes=summary.get("suppressed", 0),
                    library_records=other, program_records=len(ours))
    if first == last:
        failures.append(f"the title stayed {first!r}: no ticks")
    if status != 0:
        failures.append(f"the clock ended with status {status}")
    if "LEAK SUMMARY" not in text and "All heap blocks were freed" not in text:
        failures.append("valgrind wrote no leak summary")
    for header, frames in ours:
        failures.append(header + "\n      " + "\n      ".join(frames[:12]))
    return proofkit.verdict(session, failures)


if __name__ == "__main__":
    sys.exit(main())
