#!/bin/sh
# Runs a 64-bit Windows program under Wine: wine64-run.sh PREFIX [PROGRAM [ARGS...]]
# Without a program it only makes the prefix.
# PREFIX is a Wine prefix of the caller's own, made on first use: no Mono, no Gecko, no menu
# entries written into HOME; Wine's fonts (Debian's fonts-wine) copied into it unless
# TINDREL_WINE_FONTS=0. The 64-bit loader is named outright: once 32-bit Wine is
# installed, plain `wine` picks the 32-bit one, which this kernel cannot start.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
# Written last, once the prefix is whole and has its fonts: a prefix whose making failed
# half-way is made again, not taken as it is.
made=$prefix/.made
if [ ! -f "$made" ]; then
    mkdir -p "$(dirname "$prefix")"
    # Parallel first runs make the prefix once.
    MADE=$made flock "$prefix.lock" sh -c '
        [ -f "$MADE" ] && exit 0
        fonts=$WINEPREFIX/drive_c/windows/Fonts
        # Under load wineboot has returned, and its server gone, before the prefix was
        # whole (no windows/Fonts yet); an update finishes it.
        for step in -i -u -u; do
            env -u DISPLAY -u WAYLAND_DISPLAY /usr/lib/wine/wine64 wineboot $step
            /usr/lib/wine/wineserver -w
            [ -d "$fonts" ] && break
            echo "wine64-run.sh: wineboot $step left $WINEPREFIX unfinished" >&2
        done
        [ -d "$fonts" ] || exit 1
        # Wine'"'"'s own fonts ("MS Sans Serif" and friends, metrically like Windows'"'"'), unless
        # the caller wants the prefix without them.
        if [ "${TINDREL_WINE_FONTS:-1}" = 1 ] && [ -d /usr/share/wine/fonts ]; then
            cp /usr/share/wine/fonts/* "$fonts/" || exit 1
        fi
        touch "$MADE"'
fi
[ $# -eq 0 ] && exit 0
exec "$wine" "$@"
