#!/bin/sh
# Ends the Wine server of each prefix given, waits for it, and removes the folder it kept
# its socket in: Debian's Wine makes one under /tmp for each prefix (wine-XXXXXX, holding
# server-DEV-INODE of the prefix) and leaves it behind. TMPDIR cannot move it elsewhere:
# Wine 10 aborts when TMPDIR is set. Never fails: it only cleans up.
#   wine-server-stop.sh WINESERVER PREFIX...
server=$1; shift
for prefix in "$@"; do
    [ -d "$prefix" ] || continue
    WINEPREFIX="$prefix" "$server" -k 2>/dev/null && WINEPREFIX="$prefix" "$server" -w
    name=server-$(printf '%x-%x' $(stat -L -c '%d %i' "$prefix"))
    for folder in /tmp/wine-*/"$name"; do
        [ -d "$folder" ] && [ -O "$folder" ] || continue
        rm -rf "$folder"
        rmdir "${folder%/*}" 2>/dev/null
    done
done
exit 0
