#!/usr/bin/env python3
"""Screenshots of the main window under locales with wide date lines, to look at where
the date-and-time line wraps and is cut. Writes one PNG per locale into OUTDIR.

    datelines.py PROGRAM OUTDIR
"""

from __future__ import annotations

import os
import sys

import proofkit
from proofkit import desktop

# Locale, and a reading with its longest weekday (and a long month) late in the evening.
CASES = [
    ("en_US.UTF-8", "1999-09-29 23:58:50"),   # Wednesday, and a 12-hour time with PM
    ("de_DE.UTF-8", "1999-12-30 23:58:50"),   # Donnerstag
    ("pt_BR.UTF-8", "1999-11-29 23:58:50"),   # segunda
    ("lt_LT.UTF-8", "1999-11-25 23:58:50"),   # Ketvirtadienis, lapkr.: the widest Latin one
    ("so_SO.UTF-8", "1999-01-05 23:58:50"),   # a long afternoon marker: "11:58:58 galabnimo"
    ("ru_RU.UTF-8", "1999-01-31 23:58:50"),   # Воскресенье
    ("ml_IN.UTF-8", "1999-09-27 23:58:50"),   # the longest texts of all, in characters,
    ("ta_IN.UTF-8", "1999-03-30 23:58:50"),   # and scripts that need fonts of their own
    ("bo_CN.UTF-8", "1999-11-30 23:58:50"),
]


def main():
    program, outdir = sys.argv[1:3]
    os.makedirs(outdir, exist_ok=True)
    with desktop.Session() as session:
        for name, reading in CASES:
            env = proofkit.clock_env(reading)
            env["LC_ALL"] = name
            app = session.launch([program], env=env)
            window = app.wait_window("Tindrel", timeout=30)
            x, y, w, h = window.frame_geometry()
            path = os.path.join(outdir, f"main-window-{name.split('.')[0]}.png")
            session.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                         path], timeout=30)
            print(path)
            app.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
