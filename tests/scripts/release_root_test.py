#!/usr/bin/python3
"""scripts/release-root.sh when a root cannot be made: the call fails, and the cache keeps
nothing of the half-made root and loses none of the roots it had. Runs a copy of the script
beside package lists of its own, with a cache folder of its own.

Usage: release_root_test.py SOURCE_DIR
Needs mmdebstrap (scripts/deps/release.txt) and root, or sudo without a password: status 77
(skipped) otherwise.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv[1])
del sys.argv[1:]
SUDO = [] if os.geteuid() == 0 else ['sudo', '-n']

# What fails, what the test changes for it after sourcing the script, and what the error
# must show of mmdebstrap's own account.
CASES = (
    ('a package that does not exist', ['tindrel-no-such-package'], '', 'tindrel-no-such-package'),
    ('an archive that does not answer', ['apt'], 'release_mirror=file:///nonexistent/debian',
     '/nonexistent/debian'),
)


def setUpModule():
    if not shutil.which('mmdebstrap'):
        print('mmdebstrap not found: install scripts/deps/release.txt', file=sys.stderr)
        sys.exit(77)
    if SUDO and subprocess.run(SUDO + ['true'], capture_output=True).returncode != 0:
        print('needs root, or sudo without a password', file=sys.stderr)
        sys.exit(77)


class FailedRoot(unittest.TestCase):

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='tindrel-release-root-')
        self.addCleanup(subprocess.run, SUDO + ['rm', '-rf', self.scratch])
        scripts = os.path.join(self.scratch, 'scripts')
        os.makedirs(os.path.join(scripts, 'deps'))
        shutil.copy(os.path.join(SOURCE, 'scripts', 'release-root.sh'), scripts)
        self.roots = os.path.join(self.scratch, 'cache', 'tindrel', 'roots')
        # A root made before from other lists, which a failed make must leave alone.
        self.older = os.path.join(self.roots, 'bookworm-test-0123456789abcdef')
        os.makedirs(self.older)
        open(os.path.join(self.older, '.made'), 'w').close()

    def test_fails_and_keeps_nothing_of_it(self):
        for what, packages, change, reason in CASES:
            with self.subTest(what):
                with open(os.path.join(self.scratch, 'scripts', 'deps', 'test.txt'), 'w') as f:
                    f.write('\n'.join(packages) + '\n')
                run = subprocess.run(
                    ['bash', '-c', f'source scripts/release-root.sh; {change}\n'
                                   'release_root bookworm test test'],
                    cwd=self.scratch, capture_output=True, text=True, timeout=600,
                    env=dict(os.environ, XDG_CACHE_HOME=os.path.join(self.scratch, 'cache')))
                self.assertNotEqual(run.returncode, 0, f'it printed a root: {run.stdout}')
                self.assertEqual(run.stdout, '')
                left = sorted(n for n in os.listdir(self.roots)
                              if not n.endswith(('.lock', '.log')))
                self.assertEqual(left, [os.path.basename(self.older)], run.stderr[-2000:])
                self.assertTrue(os.path.exists(os.path.join(self.older, '.made')))
                self.assertIn(reason, run.stderr)
                with open(os.path.join(self.roots, 'bookworm-test.log')) as log:
                    self.assertIn(reason, log.read())


if __name__ == '__main__':
    unittest.main(verbosity=2)
