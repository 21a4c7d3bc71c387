#!/usr/bin/python3
"""Builds the .deb with CPack into a scratch folder and checks its control fields and
that it carries the program, desktop entry, metadata and icons at their places.

Usage: check_deb.py BUILD_DIR APP_ID [--with-program]
"""
import os
import shutil
import subprocess
import sys
import unittest

from cpack_run import DEBIAN_VERSIONS, debian_version, make_package

BUILD, APP_ID = sys.argv[1], sys.argv[2]
WITH_PROGRAM = '--with-program' in sys.argv
del sys.argv[1:]


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out, cls.deb = make_package(BUILD, 'DEB', '*.deb')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def field(self, name):
        return subprocess.run(['dpkg-deb', '-f', self.deb, name], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_control_fields(self):
        arch, version = self.field('Architecture'), debian_version()
        self.assertEqual(os.path.basename(self.deb), f'tindrel_{version}_{arch}.deb')
        for name, value in (('Package', 'tindrel'), ('Version', version),
                            ('Section', 'utils')):
            with self.subTest(name):
                self.assertEqual(self.field(name), value)
        self.assertTrue(self.field('Maintainer').startswith('Brisvane <'))
        self.assertTrue(self.field('Description'))
        if WITH_PROGRAM:
            # Worked out from the program's libraries, not written by hand.
            depends = self.field('Depends')
            for lib in ('libc6', 'libqt6widgets6'):
                with self.subTest(depends=lib):
                    self.assertIn(lib, depends)

    def test_versions_order_as_the_releases(self):
        # dpkg's order: the plain version published before, then each release's, oldest
        # first, so that upgrading the system upgrades the package.
        order = ['1.0.0.0', *DEBIAN_VERSIONS.values()]
        for older, newer in zip(order, order[1:]):
            with self.subTest(older=older, newer=newer):
                run = subprocess.run(['dpkg', '--compare-versions', older, 'lt', newer])
                self.assertEqual(run.returncode, 0, f'{older} does not come before {newer}')

    def test_contents(self):
        listing = subprocess.run(['dpkg-deb', '-c', self.deb], check=True,
                                 capture_output=True, text=True).stdout
        paths = {line.split()[-1].lstrip('.') for line in listing.splitlines()}
        expected = {
            f'/usr/share/applications/{APP_ID}.desktop',
            f'/usr/share/metainfo/{APP_ID}.metainfo.xml',
            '/usr/share/doc/tindrel/copyright',
            '/usr/share/doc/tindrel/changelog.gz',
            '/usr/share/man/man1/tindrel.1.gz',
            '/usr/share/lintian/overrides/tindrel',
        } | {f'/usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png' for n in (16, 32, 64, 128)}
        if WITH_PROGRAM:
            expected.add('/usr/bin/tindrel')
        self.assertLessEqual(expected, paths)
        # The shipped faces, where the program looks for them beside its bin folder.
        shipped = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'resources', 'fonts')
        for face in sorted(f for f in os.listdir(shipped) if f.endswith('.ttf')):
            with self.subTest(face=face):
                self.assertIn(f'/usr/share/tindrel/fonts/{face}', paths)

    def test_lintian_finds_no_error_or_warning(self):
        run = subprocess.run(['lintian', '--fail-on', 'error,warning', self.deb],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, 'lintian:\n' + run.stdout + run.stderr)


if __name__ == '__main__':
    unittest.main(verbosity=2)
