#!/usr/bin/env bash
# The long proof runs, apart from the test suite: a simulated day, forty-odd clock jumps,
# the valgrind leak check, the hostile starts and every locale. About 25 minutes.
# Usage: tests/proof/long.sh
set -uo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh core linux proof || exit 1

build=build/proof
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON >/dev/null || exit 1
cmake --build "$build" -j2 --target tindrel locale_sweep_test >/dev/null || exit 1
program=$PWD/$build/shell/qt/tindrel
# Temporary files, the desktops' among them, in a folder of these runs' own.
export TMPDIR=$PWD/$build/tmp
mkdir -p "$TMPDIR"

failed=()
run() {  # run NAME COMMAND...
    local name=$1
    shift
    echo "== $name" >&2
    "$@" || failed+=("$name")
}
cd tests/proof
run "simulated day" /usr/bin/python3 soak.py "$program" --hours 24 --start "1999-12-31 12:00:00" \
    --shown 600
run "clock jumps" /usr/bin/python3 jumps.py "$program" --random 40
run "leak check" /usr/bin/python3 leakcheck.py "$program"
run "hostile starts" /usr/bin/python3 hostile.py "$program"
run "every locale" "../../$build/tests/proof/locale_sweep_test"
if ((${#failed[@]})); then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
echo "all long proof runs passed" >&2
