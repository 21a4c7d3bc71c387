#!/usr/bin/env bash
# Builds the asan preset (AddressSanitizer with its leak check, UndefinedBehaviorSanitizer)
# and runs its tests: the quick tier and the end-to-end tests of the program. The sanitizers
# write their reports into build/asan/sanitizer-reports rather than into the program's
# output, which an end-to-end test does not read; any report there fails the run.
#   scripts/test-asan.sh [ctest arguments...]
# Pick tests with -R or -E: a -L or -LE given here replaces the preset's label filter, and
# the proof and font runs would join in.
#
# ASAN_OPTIONS (CMakePresets.json) has verify_asan_link_order=0: the end-to-end tests
# preload libfaketime, which then comes before the sanitizer's runtime in the library list.
# It replaces only the clock calls, not the allocator, so the check has nothing to guard.
# tests/lsan.supp names the system libraries whose memory LeakSanitizer finds kept at the
# end (fontconfig and Mesa under Debian 13's GTK theme, Qt 6.8's desktop services), each
# with why; print_suppressions=0, so that a run whose leaks are all theirs leaves no report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core linux
reports=build/asan/sanitizer-reports
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
rm -rf "$reports"
mkdir -p "$reports"
status=0
ctest --preset asan "$@" || status=$?
shopt -s nullglob
found=("$reports"/*)
if [[ ${#found[@]} -gt 0 ]]; then
    for report in "${found[@]}"; do
        echo "== $report" >&2
        cat "$report" >&2
    done
    echo "== the sanitizers reported ${#found[@]} time(s)" >&2
    status=1
fi
exit "$status"
