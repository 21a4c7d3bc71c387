#!/usr/bin/env bash
# Runs the Linux suite inside a root of another Debian release, from this machine:
#   scripts/test-release.sh trixie [ctest arguments...]
# The root is made once with mmdebstrap from Debian's archive, with what scripts/deps/core.txt
# and linux.txt name, and kept under ${XDG_CACHE_HOME:-~/.cache}/tindrel; a change to those
# lists makes a new one. The root is entered with bwrap (namespaces, not chroot, so that tests
# which make user namespaces of their own still can), the checkout bound in at the same path,
# and the dev preset built and tested in build/<release>-dev by scripts/linux-suite.sh.
# Nothing stays running or mounted: the root's processes end with it (its own PID
# namespace), and its mounts are its own.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/release-root.sh
source "$here/scripts/release-root.sh"

[[ $# -ge 1 ]] || { echo "usage: $0 RELEASE [ctest arguments...]" >&2; exit 2; }
release=$1; shift

"$here/scripts/install-deps.sh" release
root=$(release_root "$release" full core linux)
in_root "$root" "$here" scripts/linux-suite.sh "build/$release-dev" "$@"
