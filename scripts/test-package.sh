#!/usr/bin/env bash
# The .deb of one Debian release, as a user of that release gets it:
#   scripts/test-package.sh RELEASE
# 1. builds it with the README's commands (scripts/build-deb.sh), in that release: on this
#    machine when it runs RELEASE (build/release), otherwise in the root of
#    scripts/test-release.sh (build/RELEASE-release);
# 2. checks it with that release's lintian, failing on errors and warnings;
# 3. installs it with `apt-get install ./….deb` into a fresh copy of a root of RELEASE that
#    holds apt alone (made once with mmdebstrap and cached, like the test root), with the
#    recommended packages, as apt installs by default (Qt's GTK3 theme among them);
# 4. starts it from there on desktops of this machine (tests/e2e/test_package.py), bare and
#    GNOME: the window shows, its lines are those of now, it has the desk's Qt theme, and
#    its close box ends it with status 0.
# The copy goes when the script ends; downloaded packages are kept beside the roots. A
# screenshot of the started window is left in the build folder (package.png).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/release-root.sh
source "$here/scripts/release-root.sh"

[[ $# -eq 1 ]] || { echo "usage: $0 RELEASE" >&2; exit 2; }
release=$1

"$here/scripts/install-deps.sh" core linux release
deb=$(release_deb "$release")
build=$(dirname "$deb")
build=${build#"$here/"}

base=$(release_root "$release" base)
release_sudo_says "Installing the package into a copy of a $release root"
# The developer's own folder, so that the test below reaches the root's copy in it.
scratch=$(mktemp -d /var/tmp/tindrel-package.XXXXXX)
trap '"${release_sudo[@]}" rm -rf "$scratch"' EXIT
"${release_sudo[@]}" cp -a "$base" "$scratch/root"
"${release_sudo[@]}" cp "$deb" "$scratch/root/tmp/"
archives=$release_cache/apt-archives-$release
"${release_sudo[@]}" mkdir -p "$archives/partial"
# The root's own network view is this machine's, so that apt reaches the archive.
installing=$SECONDS
"${release_sudo[@]}" bwrap --bind "$scratch/root" / --dev /dev --proc /proc \
    --ro-bind /etc/resolv.conf /etc/resolv.conf --bind "$archives" /var/cache/apt/archives \
    --tmpfs /run --unshare-pid --die-with-parent \
    --clearenv --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv LANG C.UTF-8 \
    --setenv DEBIAN_FRONTEND noninteractive --chdir /tmp \
    sh -c 'apt-get update -q >/dev/null && apt-get install -y -q ./tindrel_*.deb >/dev/null'
echo "== $release: installed with apt-get and its recommended packages into a root that held apt alone ($((SECONDS - installing)) s)"

cd "$here/tests/e2e"
TINDREL_PACKAGE_ROOT=$scratch/root TINDREL_PACKAGE_SHOTS=$here/$build PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -m unittest -v test_package
