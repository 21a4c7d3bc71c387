"""Makes a build tree's package with CPack into a scratch folder, for the package checks."""
import glob
import os
import subprocess
import tempfile


def make_package(build_dir, generator, pattern):
    """Runs CPack's GENERATOR on BUILD_DIR's configuration; returns the scratch folder and
    the one file in it that matches PATTERN (a glob such as '*.deb')."""
    out = tempfile.mkdtemp(prefix=f'tindrel-{generator.lower()}-')
    run = subprocess.run([os.environ.get('CPACK', 'cpack'), '-G', generator, '-B', out,
                          '--config', os.path.join(build_dir, 'CPackConfig.cmake')],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError('cpack failed:\n' + run.stdout + run.stderr)
    made = glob.glob(os.path.join(out, pattern))
    if len(made) != 1:
        raise AssertionError(f'expected one {pattern}, got {made}')
    return out, made[0]
