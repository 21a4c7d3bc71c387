#!/usr/bin/env bash
# Installs what is missing, builds the clock and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core linux
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target tindrel
exec build/release/shell/qt/tindrel "$@"
