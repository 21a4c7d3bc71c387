#!/usr/bin/env bash
# What a user of a new machine does, run by scripts/test-new-machine.sh in the new root's
# home: clones the project (here from the bundle of the checkout's HEAD beside it) and runs
# the README's test command.
set -euo pipefail
git clone -q -c advice.detachedHead=false "$HOME/tindrel.bundle" "$HOME/tindrel"
cd "$HOME/tindrel"
echo "== $(git log -1 --format='%h %s')"
exec scripts/test.sh
