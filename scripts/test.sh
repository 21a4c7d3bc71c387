#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux program and
# the core first, then its quick tier and end-to-end tests sanitized (scripts/test-asan.sh),
# then the Windows program (scripts/test-windows.sh), then each supported
# Debian release: the Linux suite in a root of each release this machine does not run
# (scripts/test-release.sh), and each release's .deb built, installed and started there
# (scripts/test-package.sh), then the walk-through in the real desktop sessions of Debian 13
# with its .deb installed (scripts/test-sessions.sh). Every part runs even when an earlier one
# fails; the exit status says whether everything passed. The Windows compilers are installed
# first: the Linux half's release.packages builds both packages.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
scripts/install-deps.sh core linux windows release || exit 1
releases=(bookworm trixie)
# shellcheck source=scripts/release-root.sh
source scripts/release-root.sh
host=$(host_release)

failed=()
cmake --preset dev && cmake --build --preset dev -j"$(nproc)" && ctest --preset dev || failed+=(Linux)
scripts/test-asan.sh || failed+=("Linux, sanitized")
scripts/test-windows.sh || failed+=(Windows)
for release in "${releases[@]}"; do
    if [[ $release != "$host" ]]; then
        scripts/test-release.sh "$release" || failed+=("Linux in $release")
    fi
    scripts/test-package.sh "$release" || failed+=("the $release package")
done
scripts/test-sessions.sh trixie || failed+=("the real sessions of trixie")

for part in "${failed[@]}"; do
    echo "== $part: FAILED"
done
[[ ${#failed[@]} -eq 0 ]]
