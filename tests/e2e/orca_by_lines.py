"""Runs Orca, with its own arguments, so that its debug log is written a line at a time.
Orca writes the log in blocks of 8 KiB, and a test reads from it what Orca has done while
Orca runs: a quiet clock fills a block only every few seconds.

    /usr/bin/python3 orca_by_lines.py --debug-file LOG [orca's other arguments]
"""

import builtins
import runpy
import shutil
import sys


def main():
    log = sys.argv[sys.argv.index("--debug-file") + 1]
    system_open = builtins.open

    def open_log_by_lines(file, mode="r", *args, **kwargs):
        if file == log and "w" in mode:
            kwargs["buffering"] = 1
        return system_open(file, mode, *args, **kwargs)

    builtins.open = open_log_by_lines
    sys.argv[0] = "orca"
    runpy.run_path(shutil.which("orca"), run_name="__main__")


if __name__ == "__main__":
    main()
