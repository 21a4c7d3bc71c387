#!/usr/bin/env bash
# The benchmark: Tindrel against xclock in a private X desktop, and the microbenchmarks.
# Writes its tables into docs/performance.md. Takes about 10 minutes by default.
# Usage: bench/run.sh [--quick] [desktop_bench.py options, e.g. --runs 5]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core linux proof

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTINDREL_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target tindrel tindrel_micro mapwatch >/dev/null

opts=()
micro_time=1
if [[ "${1:-}" == "--quick" ]]; then
    shift
    opts=(--runs 1 --starts 2 --settle 3 --span 5 --variant-starts 1 --variant-span 3)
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
    --mapwatch "$build/bench/mapwatch" "${opts[@]}" "$@" >"$out/desktop.json"
/usr/bin/python3 bench/report.py "$out/micro.json" "$out/desktop.json" docs/performance.md
echo "wrote docs/performance.md" >&2
