#!/usr/bin/env bash
# Builds the dev preset into the build folder BUILD of the checkout and runs the Linux suite
# there; scripts/test-release.sh runs it in a root of another release.
#   scripts/linux-suite.sh BUILD [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -ge 1 ]] || { echo "usage: $0 BUILD [ctest arguments...]" >&2; exit 2; }
build=$1; shift
scripts/install-deps.sh core linux
cmake --preset dev -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 "$@"
