#!/usr/bin/python3
"""Makes the Windows download with CPack into a scratch folder and checks what a Windows
user unpacks: the checked Tindrel.exe byte for byte, the terms and a read-me, in Windows
line ends, and nothing else.

Usage: check_zip.py BUILD_DIR TINDREL_EXE LICENSE ZIP_NAME
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

BUILD, EXE, LICENSE, ZIP_NAME = sys.argv[1:5]
del sys.argv[1:5]


class WindowsDownload(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix='tindrel-zip-')
        run = subprocess.run([os.environ.get('CPACK', 'cpack'), '-G', 'ZIP', '-B', cls.out,
                              '--config', os.path.join(BUILD, 'CPackConfig.cmake')],
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError('cpack failed:\n' + run.stdout + run.stderr)
        made = sorted(n for n in os.listdir(cls.out) if n.endswith('.zip'))
        if made != [ZIP_NAME]:
            raise AssertionError(f'expected {ZIP_NAME}, got {made}')
        cls.zip = zipfile.ZipFile(os.path.join(cls.out, ZIP_NAME))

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
