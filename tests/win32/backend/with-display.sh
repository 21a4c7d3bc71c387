#!/bin/sh
# Runs a Windows program under Wine in an X server of its own, with openbox managing it
# (without a window manager Wine waits on every window it maps):
#   with-display.sh RUNNER PREFIX PROGRAM [ARGS...]
# RUNNER is the Wine launcher (wine64-run.sh), PREFIX a Wine prefix for this test alone.
# The Wine server of that prefix, openbox and the X server are ended on the way out.
set -u
runner=$1
prefix=$2
shift 2
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
wm=
cleanup() {
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
}
trap cleanup EXIT INT TERM
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Wait (up to 10 s) for the window manager to announce itself.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    i=$((i + 1))
    [ $i -gt 100 ] && { echo "openbox did not start" >&2; exit 1; }
    sleep 0.1
done
"$runner" "$prefix" "$@"
