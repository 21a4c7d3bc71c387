#!/usr/bin/python3
"""Installs the build into a scratch DESTDIR and checks that desktops would find the
program: the desktop entry, the AppStream metadata and the themed icons where they
look for them, under names that point at each other.

Usage: check_install.py BUILD_DIR APP_ID [--with-program]
"""
import configparser
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from cpack_run import debian_version

BUILD, APP_ID = sys.argv[1], sys.argv[2]
WITH_PROGRAM = '--with-program' in sys.argv
del sys.argv[1:]
SIZES = (16, 32, 64, 128)
LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'LICENSE')
FONTS_LICENSE = os.path.join(os.path.dirname(LICENSE), 'resources', 'fonts', 'LICENSE')


def copyright_license_text(copyright_text, name):
    """The full text of the copyright file's stand-alone License paragraph `name`."""
    paragraphs = copyright_text.strip('\n').split('\n\n')
    standalone = [p for p in paragraphs if p.startswith(f'License: {name}\n')]
    if len(standalone) != 1:
        raise AssertionError(f'expected one stand-alone License paragraph {name}, got {len(standalone)}')
    body = standalone[0].split('\n')[1:]
    if not all(line.startswith(' ') for line in body):
        raise AssertionError('a License line is not indented')
    return '\n'.join('' if line == ' .' else line[1:] for line in body) + '\n'


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dest = tempfile.mkdtemp(prefix='tindrel-install-')
        env = dict(os.environ, DESTDIR=cls.dest)
        run = subprocess.run([os.environ.get('CMAKE', 'cmake'), '--install', BUILD,
                              '--prefix', '/usr'], env=env, capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError('cmake --install failed:\n' + run.stdout + run.stderr)
        cls.root = os.path.join(cls.dest, 'usr')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dest)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def desktop_entry(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.path('share', 'applications', APP_ID + '.desktop'), encoding='utf-8')
        return entry['Desktop Entry']

    def test_files_are_where_desktops_look(self):
        expected = [
            ('share', 'applications', APP_ID + '.desktop'),
            ('share', 'metainfo', APP_ID + '.metainfo.xml'),
            ('share', 'man', 'man1', 'tindrel.1.gz'),
            ('share', 'doc', 'tindrel', 'copyright'),
            ('share', 'doc', 'tindrel', 'changelog.gz'),
        ] + [('share', 'icons', 'hicolor', f'{n}x{n}', 'apps', APP_ID + '.png') for n in SIZES]
        if WITH_PROGRAM:
            expected.append(('bin', 'tindrel'))
        for parts in expected:
            with self.subTest(os.path.join(*parts)):
                self.assertTrue(os.path.isfile(self.path(*parts)))
        if WITH_PROGRAM:
            self.assertTrue(os.access(self.path('bin', 'tindrel'), os.X_OK))

    def test_desktop_entry_names_the_installed_program_and_icons(self):
        entry = self.desktop_entry()
        self.assertEqual(entry['Name'], 'Tindrel')
        self.assertEqual(entry['Exec'], 'tindrel')
        self.assertIn('Clock', entry['Categories'].split(';'))
        for size in SIZES:
            icon = self.path('share', 'icons', 'hicolor', f'{size}x{size}', 'apps',
                             entry['Icon'] + '.png')
            with self.subTest(size=size):
                with open(icon, 'rb') as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b'\x89PNG\r\n\x1a\n')
                self.assertEqual(struct.unpack('>II', head[16:24]), (size, size),
                                 'icon in the folder of another size')

    def test_metainfo_points_at_the_desktop_entry_and_program(self):
        root = ET.parse(self.path('share', 'metainfo', APP_ID + '.metainfo.xml')).getroot()
        self.assertEqual(root.findtext('id'), APP_ID)
        launchable = root.find("launchable[@type='desktop-id']").text
        self.assertTrue(os.path.isfile(self.path('share', 'applications', launchable)))
        self.assertEqual(root.findtext('provides/binary'), self.desktop_entry()['Exec'])
        self.assertEqual(root.find('releases/release').get('version'), '1.0.0.0')
        self.assertEqual(root.findtext('developer_name'), 'Brisvane')

    def test_copyright_carries_the_license_whole(self):
        with open(self.path('share', 'doc', 'tindrel', 'copyright'), encoding='utf-8') as f:
            text = f.read()
        self.assertTrue(text.startswith('Format: https://www.debian.org/doc/packaging-manuals/'
                                        'copyright-format/1.0/\n'))
        self.assertIn('\nFiles: *\nCopyright: 1998 Brisvane\nLicense: Tindrel-freeware\n', text)
        with open(LICENSE, encoding='utf-8') as f:
            self.assertEqual(copyright_license_text(text, 'Tindrel-freeware'), f.read())
        # The shipped faces keep their own terms.
        self.assertIn('\nFiles: resources/fonts/*\nCopyright: 2007 Red Hat, Inc.\n'
                      'License: GPL-2 with Font exception\n', text)
        with open(FONTS_LICENSE, encoding='utf-8') as f:
            self.assertEqual(copyright_license_text(text, 'GPL-2 with Font exception'), f.read())

    def test_changelog_is_the_one_release(self):
        with gzip.open(self.path('share', 'doc', 'tindrel', 'changelog.gz'), 'rt') as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], f'tindrel ({debian_version()}) unstable; urgency=low')
        self.assertEqual(lines[-1], ' -- Brisvane <clock@brisvane.example>  '
                                    'Tue, 01 Dec 1998 00:00:00 +0000')


if __name__ == '__main__':
    unittest.main(verbosity=2)
