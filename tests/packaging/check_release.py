#!/usr/bin/python3
"""Builds the release packages as the README says, from a temporary copy of the source
tree, and checks what a user gets: the program in the .deb carries Debian's hardening.

Usage: check_release.py SOURCE_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv[1])
del sys.argv[1:]
CMAKE = os.environ.get('CMAKE', 'cmake')
CPACK = os.environ.get('CPACK', 'cpack')

# A build as anybody would start it: nothing set for it, no compiler cache in between.
BUILD_ENV = {k: v for k, v in os.environ.items()
             if k not in ('SOURCE_DATE_EPOCH', 'CMAKE_CXX_COMPILER_LAUNCHER',
                          'CMAKE_C_COMPILER_LAUNCHER', 'MAKEFLAGS')
             and not k.startswith('CCACHE_')}

SCRATCH = None
BUILDS = []


def source_files():
    """The checkout's files (tracked, and new ones not ignored), relative to SOURCE."""
    run = subprocess.run(['git', '-C', SOURCE, 'ls-files', '-z', '--cached', '--others',
                          '--exclude-standard'], capture_output=True, check=True)
    return [f for f in run.stdout.decode().split('\0')
            if f and os.path.isfile(os.path.join(SOURCE, f))]


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, env=BUILD_ENV, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f'{" ".join(args)} in {cwd} failed:\n{done.stdout}{done.stderr}')


class Build:
    """One copy of the source under FOLDER, built with the README's commands."""

    def __init__(self, folder, files):
        self.root = folder
        for name in files:
            target = os.path.join(folder, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy(os.path.join(SOURCE, name), target)
        run([CMAKE, '--preset', 'release'], folder)
        run([CMAKE, '--build', '--preset', 'release', '-j2'], folder)
        release = os.path.join(folder, 'build', 'release')
        run([CPACK], release)
        self.deb = self.only(os.path.join(release, 'tindrel_*.deb'))

    @staticmethod
    def only(pattern):
        found = glob.glob(pattern)
        if len(found) != 1:
            raise AssertionError(f'expected one {pattern}, got {found}')
        return found[0]


def setUpModule():
    global SCRATCH
    files = source_files()
    SCRATCH = tempfile.mkdtemp(prefix='tindrel-release-')
    BUILDS.append(Build(os.path.join(SCRATCH, 'one'), files))


def tearDownModule():
    if SCRATCH:
        shutil.rmtree(SCRATCH)


class LinuxHardening(unittest.TestCase):
    """The program in the .deb, as Debian's own tools judge a package's binary."""

    @classmethod
    def setUpClass(cls):
        cls.deb = BUILDS[0].deb
        cls.tree = tempfile.mkdtemp(prefix='deb-', dir=SCRATCH)
        subprocess.run(['dpkg-deb', '-x', cls.deb, cls.tree], check=True)
        cls.program = os.path.join(cls.tree, 'usr', 'bin', 'tindrel')

    def test_hardening_check_finds_every_feature(self):
        report = subprocess.run(['hardening-check', self.program],
                                capture_output=True, text=True).stdout
        found = dict(re.findall(r'^ ([^:\n]+): (.*)$', report, re.M))
        for feature in ('Position Independent Executable', 'Stack protected',
                        'Fortify Source functions', 'Read-only relocations',
                        'Immediate binding'):
            with self.subTest(feature):
                self.assertTrue(found.get(feature, '').startswith('yes'), report)

    def test_lintian_finds_no_hardening_or_strip_tag(self):
        out = subprocess.run(['lintian', '--display-info', self.deb],
                             capture_output=True, text=True).stdout
        for tag in ('hardening-no-bindnow', 'hardening-no-fortify-functions',
                    'hardening-no-relro', 'hardening-no-pie',
                    'binary-has-unneeded-section'):
            with self.subTest(tag):
                self.assertNotIn(tag, out)


if __name__ == '__main__':
    unittest.main(verbosity=2)
