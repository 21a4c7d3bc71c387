#!/usr/bin/env bash
# Start-up and memory of Tindrel against the bare Qt window (bench/qt_floor.cpp) on every
# window manager and whole desk of tests/e2e/desktop.py, in this machine's Debian release or
# in a root of another one (made and entered as scripts/test-release.sh does). The programs
# are built there, Release, in build/<release>-bench, with that release's Qt. Prints the
# table (bench/report.py --desks) and keeps the measurements in build/<release>-bench/desks.json.
#   bench/desks.sh [--release trixie] [--tindrel PATH] [desktop_bench.py options]
# Without desktop_bench.py options: --every-desk --starts 15 --follow 1000 --runs 1
# --settle 10 --span 2. --tindrel measures another build of the clock (built for the same
# release) in place of this checkout's.
# Timings want a quiet machine: run it under the shared lock (flock /work/coord/e2e.lock).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
tindrel=
args=()
while [[ $# -gt 0 ]]; do
    case $1 in
        --release) release=$2; shift 2 ;;
        --tindrel) tindrel=$2; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done

if [[ $release != "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" ]]; then
    # shellcheck source=scripts/release-root.sh
    source "$here/scripts/release-root.sh"
    "$here/scripts/install-deps.sh" release
    root=$(release_root "$release" full core linux)
    in_root "$root" "$here" bench/desks.sh --release "$release" ${tindrel:+--tindrel "$tindrel"} \
        "${args[@]}"
    exit
fi

scripts/install-deps.sh core linux
build=build/$release-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTINDREL_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
nice -n 10 cmake --build "$build" -j6 --target tindrel mapwatch qt_floor >/dev/null
[[ ${#args[@]} -gt 0 ]] || args=(--every-desk --starts 15 --follow 1000 --runs 1 --settle 10 --span 2)
/usr/bin/python3 bench/desktop_bench.py --start-only --tindrel "${tindrel:-$build/shell/qt/tindrel}" \
    --mapwatch "$build/tools/mapwatch" --qt-floor "$build/bench/qt_floor" "${args[@]}" \
    >"$build/desks.json.new"
mv "$build/desks.json.new" "$build/desks.json"
/usr/bin/python3 bench/report.py --desks "$build/desks.json"
