#!/usr/bin/python3
"""Builds the release packages as the README says from a temporary copy of the source tree,
and checks what a user gets (.deb, Windows zip, Tindrel.exe): the stored times are the
release date, and the program in the .deb is hardened as Debian checks it. With --again, it
builds them a second time, from another copy in another folder, with other file times and
in another time zone, and checks that both builds give the same bytes. Nothing is set for
the builds: no SOURCE_DATE_EPOCH, no compiler cache.

Usage: check_release.py [--again] SOURCE_DIR RELEASE_EPOCH WORK_DIR
The first build stays in WORK_DIR for the run with --again, which removes WORK_DIR.
Needs the MinGW-w64 compilers (scripts/deps/windows.txt): status 77 (skipped) without them.
"""
import datetime
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

AGAIN = '--again' in sys.argv
if AGAIN:
    sys.argv.remove('--again')
SOURCE = os.path.abspath(sys.argv[1])
RELEASE_EPOCH = int(sys.argv[2])
WORK = os.path.abspath(sys.argv[3])
del sys.argv[1:]
CMAKE = os.environ.get('CMAKE', 'cmake')
CPACK = os.environ.get('CPACK', 'cpack')
MINGW = 'i686-w64-mingw32-g++-posix'

BUILD_ENV = {k: v for k, v in os.environ.items()
             if k not in ('SOURCE_DATE_EPOCH', 'CMAKE_CXX_COMPILER_LAUNCHER',
                          'CMAKE_C_COMPILER_LAUNCHER', 'MAKEFLAGS')
             and not k.startswith('CCACHE_')}

BUILDS = []


def source_files():
    """The checkout's files (tracked, and new ones not ignored), relative to SOURCE."""
    run = subprocess.run(['git', '-C', SOURCE, 'ls-files', '-z', '--cached', '--others',
                          '--exclude-standard'], capture_output=True, check=True)
    return [f for f in run.stdout.decode().split('\0')
            if f and os.path.isfile(os.path.join(SOURCE, f))]


def run(args, cwd, env=BUILD_ENV):
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f'{" ".join(args)} in {cwd} failed:\n{done.stdout}{done.stderr}')


def only(pattern):
    found = glob.glob(pattern)
    if len(found) != 1:
        raise AssertionError(f'expected one {pattern}, got {found}')
    return found[0]


def sha256(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


class Build:
    """One copy of the source in FOLDER, its files dated MTIME if given (another checkout
    time), built in the time zone ZONE if given with the README's commands: the .deb, and
    the Windows zip (without the test programs, which the package does not hold)."""

    def __init__(self, folder, files=None, mtime=None, zone=None):
        self.root = folder
        release = os.path.join(folder, 'build', 'release')
        win32 = os.path.join(folder, 'build', 'win32')
        self.exe = os.path.join(win32, 'shell', 'win32', 'Tindrel.exe')
        if files is None:
            # The build of an earlier run, to compare with.
            self.deb = only(os.path.join(release, 'tindrel_*.deb'))
            self.zip = only(os.path.join(win32, 'Tindrel-*-win32.zip'))
            return
        env = dict(BUILD_ENV, TZ=zone) if zone else BUILD_ENV
        for name in files:
            target = os.path.join(folder, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy(os.path.join(SOURCE, name), target)
            if mtime is not None:
                os.utime(target, (mtime, mtime))
        run([CMAKE, '--preset', 'release'], folder, env)
        run([CMAKE, '--build', '--preset', 'release', '-j2'], folder, env)
        run([CPACK], release, env)
        self.deb = only(os.path.join(release, 'tindrel_*.deb'))
        run([CMAKE, '--preset', 'win32', '-DBUILD_TESTING=OFF'], folder, env)
        run([CMAKE, '--build', '--preset', 'win32', '--target', 'package', '-j2'], folder, env)
        self.zip = only(os.path.join(win32, 'Tindrel-*-win32.zip'))

    def artefacts(self):
        return {'deb': self.deb, 'zip': self.zip, 'exe': self.exe}


FIRST = 'one'


def setUpModule():
    if not shutil.which(MINGW):
        print(f'{MINGW} not found: install scripts/deps/windows.txt', file=sys.stderr)
        sys.exit(77)
    files = source_files()
    if not AGAIN:
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        try:
            BUILDS.append(Build(os.path.join(WORK, FIRST), files))
        except BaseException:
            shutil.rmtree(WORK)
            raise
        return
    try:
        BUILDS.append(Build(os.path.join(WORK, FIRST)))
        # A longer path with a space, a checkout of another day, a builder in another zone.
        BUILDS.append(Build(os.path.join(WORK, 'the second copy'), files,
                            mtime=1_000_000_000, zone='America/St_Johns'))
    except BaseException:
        shutil.rmtree(WORK, ignore_errors=True)
        raise


def tearDownModule():
    if AGAIN:
        shutil.rmtree(WORK, ignore_errors=True)


class Reproducible(unittest.TestCase):

    @unittest.skipUnless(AGAIN, 'the second build is the run with --again')
    def test_two_builds_give_the_same_bytes(self):
        first, second = (b.artefacts() for b in BUILDS)
        for kind in first:
            with self.subTest(kind):
                a, b = sha256(first[kind]), sha256(second[kind])
                print(f'{kind}: {a} {os.path.basename(first[kind])}\n'
                      f'{kind}: {b} {os.path.basename(second[kind])}', file=sys.stderr)
                self.assertEqual(a, b, f'{first[kind]} and {second[kind]} differ')

    @unittest.skipIf(AGAIN, 'checked on the first build')
    def test_stored_times_are_the_release_date(self):
        day = datetime.datetime.fromtimestamp(RELEASE_EPOCH, datetime.timezone.utc)
        with zipfile.ZipFile(BUILDS[0].zip) as z:
            for info in z.infolist():
                with self.subTest(zip=info.filename):
                    self.assertEqual(info.date_time, day.timetuple()[:6])
                    self.assertEqual(unix_time_field(info.extra), RELEASE_EPOCH)
        with open(BUILDS[0].deb, 'rb') as f:
            deb = f.read()
        self.assertEqual(ar_member_times(deb),
                         {name: RELEASE_EPOCH for name in
                          ('debian-binary', 'control.tar.gz', 'data.tar.gz')})
        with open(BUILDS[0].exe, 'rb') as f:
            exe = f.read()
        header = int.from_bytes(exe[0x3C:0x40], 'little')
        self.assertEqual(exe[header:header + 4], b'PE\0\0')
        self.assertEqual(int.from_bytes(exe[header + 8:header + 12], 'little'), RELEASE_EPOCH,
                         'the time stamp of the PE header')


def unix_time_field(extra):
    """The modification time in a zip entry's extended time stamp field (0x5455), or None."""
    pos = 0
    while pos + 4 <= len(extra):
        kind, size = int.from_bytes(extra[pos:pos + 2], 'little'), \
            int.from_bytes(extra[pos + 2:pos + 4], 'little')
        if kind == 0x5455 and size >= 5 and extra[pos + 4] & 1:
            return int.from_bytes(extra[pos + 5:pos + 9], 'little')
        pos += 4 + size
    return None


def ar_member_times(data):
    """{member name: modification time} of an ar archive."""
    if not data.startswith(b'!<arch>\n'):
        raise AssertionError('not an ar archive')
    times, pos = {}, 8
    while pos + 60 <= len(data):
        header = data[pos:pos + 60]
        name = header[:16].decode().strip().rstrip('/')
        times[name] = int(header[16:28])
        size = int(header[48:58])
        pos += 60 + size + (size & 1)
    return times


@unittest.skipIf(AGAIN, 'checked on the first build')
class LinuxHardening(unittest.TestCase):
    """The program in the .deb, as Debian's own tools judge a package's binary."""

    @classmethod
    def setUpClass(cls):
        cls.deb = BUILDS[0].deb
        cls.tree = tempfile.mkdtemp(prefix='deb-', dir=WORK)
        cls.addClassCleanup(shutil.rmtree, cls.tree)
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
