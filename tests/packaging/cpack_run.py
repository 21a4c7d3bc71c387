"""Makes a build tree's package with CPack into a scratch folder, for the package checks."""
import glob
import os
import subprocess
import tempfile

# The .deb's version in each Debian release it is built in, oldest first: the release
# marked on, so that the packages differ and a newer release's replaces an older one's.
DEBIAN_VERSIONS = {'12': '1.0.0.0+deb12', '13': '1.0.0.0+deb13'}


def debian_version():
    """The version a .deb built on this machine carries."""
    fields = {}
    with open('/etc/os-release', encoding='utf-8') as f:
        for line in f:
            key, _, value = line.strip().partition('=')
            fields[key] = value.strip('"')
    if fields.get('ID') != 'debian' or fields.get('VERSION_ID') not in DEBIAN_VERSIONS:
        raise AssertionError(f'not a Debian release the package is made for: {fields}')
    return DEBIAN_VERSIONS[fields['VERSION_ID']]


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
