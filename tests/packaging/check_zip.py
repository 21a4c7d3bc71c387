#!/usr/bin/python3
"""Makes the Windows download with CPack into a scratch folder and checks what a Windows
user unpacks: the checked Tindrel.exe byte for byte, the terms and a read-me, in Windows
line ends, and nothing else.

Usage: check_zip.py BUILD_DIR TINDREL_EXE LICENSE ZIP_NAME
"""
import os
import shutil
import sys
import unittest
import zipfile

from cpack_run import make_package

BUILD, EXE, LICENSE, ZIP_NAME = sys.argv[1:5]
del sys.argv[1:5]


class WindowsDownload(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out, path = make_package(BUILD, 'ZIP', '*.zip')
        if os.path.basename(path) != ZIP_NAME:
            raise AssertionError(f'expected {ZIP_NAME}, got {path}')
        cls.zip = zipfile.ZipFile(path)

    @classmethod
    def tearDownClass(cls):
        cls.zip.close()
        shutil.rmtree(cls.out)

    def test_holds_the_program_its_terms_and_a_readme_only(self):
        self.assertEqual(sorted(self.zip.namelist()), ['LICENSE.txt', 'README.txt', 'Tindrel.exe'])

    def test_program_is_the_checked_build(self):
        with open(EXE, 'rb') as f:
            self.assertEqual(self.zip.read('Tindrel.exe'), f.read())

    def test_texts_have_windows_line_ends(self):
        with open(LICENSE, 'rb') as f:
            terms = f.read()
        self.assertEqual(self.zip.read('LICENSE.txt'), terms.replace(b'\n', b'\r\n'))
        readme = self.zip.read('README.txt')
        self.assertIn(b'Tindrel.exe', readme)
        self.assertIn(b'LICENSE.txt', readme)
        for number, line in enumerate(readme.split(b'\r\n')[:-1], 1):
            with self.subTest(line=number):
                self.assertNotIn(b'\n', line)
        self.assertTrue(readme.endswith(b'\r\n'))


if __name__ == '__main__':
    unittest.main(verbosity=2)
