#!/usr/bin/python3
"""Runs the toolkit's font fit tests with only one set of faces installed.

    font_sets.py SET FACES SHIPPED_DIR WORK_DIR COMMAND...

SET names the faces a desk might have (below); they are taken from the faces installed
here, linked into WORK_DIR and named in a private fontconfig configuration, so the test
sees nothing else. FACES is "shipped" (the program's own faces registered, as when it is
installed) or "stand_ins" (without them: whatever stands in must fit by itself). The
count line's face is checked against the one the set must give. Exit status 77: the set's
faces are not installed in this release (Liberation 1.07 exists only in Debian 12).
"""
import os
import re
import subprocess
import sys


def liberation(major):
    return lambda family, version: family.startswith("Liberation") and version >> 16 == major


DEJAVU = lambda family, version: family.startswith("DejaVu")

# name: (faces to take, what the count line is drawn in without the shipped faces)
SETS = {
    # Debian 12's default faces: DejaVu and Liberation 1.07 (fonts-dejavu-core, fonts-liberation).
    "debian12": ([DEJAVU, liberation(1)], "Liberation Sans Narrow"),
    # Debian 13's: DejaVu and Liberation 2, which has no narrow face.
    "debian13": ([DEJAVU, liberation(2)], "Liberation Sans"),
    "dejavu": ([DEJAVU], "DejaVu Sans"),
    "liberation2": ([liberation(2)], "Liberation Sans"),
    "noto": ([lambda family, version: family == "Noto Sans"], "Noto Sans"),
    # An unusually wide sans: the URW clone of a geometric display face (fonts-urw-base35).
    "wide": ([lambda family, version: family == "URW Gothic"], "URW Gothic"),
}


def installed_faces():
    out = subprocess.run(["fc-list", "--format", "%{file}\t%{family[0]}\t%{fontversion}\n"],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        file, family, version = line.split("\t")
        if file.endswith((".ttf", ".otf")):
            yield file, family, int(version or 0)


def write_config(work, files):
    fonts = os.path.join(work, "fonts")
    os.makedirs(fonts, exist_ok=True)
    for name in os.listdir(fonts):
        os.unlink(os.path.join(fonts, name))
    for file in files:
        os.symlink(file, os.path.join(fonts, os.path.basename(file)))
    # The system's rules (aliases, preferences), but no folder of faces but ours: the user's
    # and the local folders stay out.
    rules = "/etc/fonts/conf.d"
    includes = "".join(f'  <include ignore_missing="yes">{rules}/{name}</include>\n'
                       for name in sorted(os.listdir(rules))
                       if name.endswith(".conf") and "user" not in name and "local" not in name)
    config = os.path.join(work, "fonts.conf")
    with open(config, "w") as f:
        f.write(f'<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                f'<fontconfig>\n  <dir>{fonts}</dir>\n  <cachedir>{work}/cache</cachedir>\n'
                f'{includes}</fontconfig>\n')
    return config


def main():
    name, faces, shipped, work, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
    wanted, stand_in = SETS[name]
    files = sorted({file for file, family, version in installed_faces()
                    if any(take(family, version) for take in wanted)})
    families = {family for file, family, version in installed_faces() if file in files}
    missing = [i for i, take in enumerate(wanted)
               if not any(take(family, version) for file, family, version in installed_faces())]
    if missing:
        print(f"skipped: the faces of set {name} are not all installed here")
        return 77
    print(f"set {name}: {len(files)} files, {', '.join(sorted(families))}")
    env = dict(os.environ, FONTCONFIG_FILE=write_config(work, files),
               TINDREL_TEST_SHIPPED_FONTS=shipped if faces == "shipped" else "")
    run = subprocess.run(command, env=env, capture_output=True, text=True)
    sys.stdout.write(run.stdout + run.stderr)
    if run.returncode != 0:
        return run.returncode
    face = re.search(r"^count line: .* in (.+) \d+ px$", run.stdout, re.M)
    expected = "Liberation Sans Narrow" if faces == "shipped" else stand_in
    if not face or face.group(1) != expected:
        print(f"the count line should be drawn in {expected}, not {face.group(1) if face else '?'}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
