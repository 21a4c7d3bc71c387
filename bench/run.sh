#!/usr/bin/env bash
# The benchmark: Tindrel against xclock, a bare Qt window and GNOME Clocks in a private X
# desktop, the tick phase of both builds (the Windows one under 64-bit Wine), and the
# microbenchmarks. Writes its tables into docs/performance.md. Takes about 35 minutes.
# Usage: bench/run.sh [--quick] [desktop_bench.py options, e.g. --runs 5]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core linux windows proof

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTINDREL_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target tindrel tindrel_micro mapwatch qt_floor >/dev/null
# The Windows program, 64-bit, and a Wine prefix for it.
win=build/bench-win64
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$win" -j2 --target Tindrel >/dev/null
cmake/wine64-run.sh "$PWD/$win/wineprefix"

opts=()
micro_time=1
if [[ "${1:-}" == "--quick" ]]; then
    shift
    opts=(--runs 1 --starts 2 --settle 3 --span 5 --variant-starts 1 --variant-span 3
          --phase-span 20)
    micro_time=0.1
fi

# Temporary files, the desktop's among them, in a folder of this run's own.
export TMPDIR=$PWD/$build/tmp
mkdir -p "$TMPDIR"
out=$(mktemp -d "$TMPDIR/tindrel-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
echo "microbenchmarks..." >&2
QT_QPA_PLATFORM=offscreen "$build/bench/tindrel_micro" --benchmark_min_time="$micro_time" \
    --benchmark_format=json --benchmark_out="$out/micro.json" >/dev/null 2>"$out/micro.log"
/usr/bin/python3 bench/desktop_bench.py --tindrel "$build/shell/qt/tindrel" \
    --mapwatch "$build/tools/mapwatch" --qt-floor "$build/bench/qt_floor" \
    --tindrel-exe "$PWD/$win/shell/win32/Tindrel.exe" --wine-run cmake/wine64-run.sh \
    --wineprefix "$PWD/$win/wineprefix" "${opts[@]}" "$@" >"$out/desktop.json"
/usr/bin/python3 bench/report.py "$out/micro.json" "$out/desktop.json" docs/performance.md
echo "wrote docs/performance.md" >&2
