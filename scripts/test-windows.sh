#!/usr/bin/env bash
# The Windows program: installs what is missing, cross-builds both presets and tests them.
#   win64: the core and backend unit tests and the end-to-end tests, under 64-bit Wine
#   win32: the shipped 32-bit Tindrel.exe, checked byte for byte, and a smoke run under
#          32-bit Wine (emulated; see tests/win32/wine32-run.sh)
# Every step runs even when an earlier one failed; the exit status says whether all passed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
scripts/install-deps.sh core windows || exit 1

start=$SECONDS
failed=()
step() {
    local name=$1
    shift
    echo "== $name: $*"
    local t=$SECONDS
    if "$@"; then
        echo "== $name: passed ($((SECONDS - t)) s)"
    else
        echo "== $name: FAILED ($((SECONDS - t)) s)"
        failed+=("$name")
    fi
}

for preset in win64 win32; do
    if step "configure $preset" cmake --preset "$preset" --log-level=NOTICE &&
       step "build $preset" cmake --build --preset "$preset" -j2; then
        step "test $preset" ctest --preset "$preset"
    fi
done

echo "== Windows: $((SECONDS - start)) s"
if [[ ${#failed[@]} -ne 0 ]]; then
    echo "== Windows: failed: ${failed[*]}"
    exit 1
fi
