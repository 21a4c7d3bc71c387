#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core linux

cmake --preset dev
cmake --build --preset dev -j"$(nproc)"
ctest --preset dev
scripts/test-windows.sh
