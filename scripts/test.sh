#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux program and
# the core first, then the Windows program (scripts/test-windows.sh). Both halves run even
# when the first fails; the exit status says whether everything passed. The Windows
# compilers are installed first: the Linux half's release.packages builds both packages.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core linux windows || exit 1

linux=0
cmake --preset dev && cmake --build --preset dev -j"$(nproc)" && ctest --preset dev || linux=1
windows=0
scripts/test-windows.sh || windows=1

[[ $linux -eq 0 ]] || echo "== Linux: FAILED"
[[ $windows -eq 0 ]] || echo "== Windows: FAILED"
exit $((linux | windows))
