#!/usr/bin/env bash
# Builds the .deb of the Debian release it runs in with the README's commands, into the
# build folder BUILD of the checkout, and checks it with that release's lintian, failing on
# errors and warnings. scripts/test-package.sh runs it on this machine or in a root.
#   scripts/build-deb.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -eq 1 ]] || { echo "usage: $0 BUILD" >&2; exit 2; }
build=$1
rm -f "$build"/tindrel_*.deb
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
lintian --fail-on error,warning "$build"/tindrel_*.deb
