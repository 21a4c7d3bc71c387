#!/bin/bash
# Runs a 32-bit Windows program under 32-bit Wine: wine32-run.sh PREFIX [PROGRAM [ARGS...]]
# Without a program it only makes the prefix.
#
# This kernel cannot start 32-bit Linux programs, and 32-bit Wine is one. So the program
# runs in a user and mount namespace of its own, with a private binfmt_misc that hands
# 32-bit x86 ELF files to qemu-i386-static; the host's binfmt_misc is not touched. Every
# process that Wine starts from there inherits the namespace.
#
# The prefix is a 64-bit one with its 32-bit part (syswow64), as on 64-bit Windows: the
# program and its DLLs are 32-bit and emulated, while the Wine server and the system's own
# processes (services, explorer) run natively. A purely 32-bit prefix works too, but
# making it under the emulator takes several minutes, and every start waits for its
# emulated services.
#
# Under the emulator a raised Windows exception ends the process: this serves smoke runs,
# not test suites.
set -euo pipefail

if [[ "${1:-}" != --in-namespace ]]; then
    exec unshare --user --map-root-user --mount "$0" --in-namespace "$@"
fi
shift
prefix=$1
shift

mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
# ELF, 32-bit, little endian, executable or shared object, machine 3 (i386). F: qemu is
# opened now, so it is found whatever the program's own root or mounts.
printf '%s' ':i386-qemu:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    > /proc/sys/fs/binfmt_misc/register

# Without room reserved below 2 GiB Wine cannot map its shared data; much more makes each
# start take about a minute.
export QEMU_RESERVED_VA=0x81000000
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINESERVER=/usr/lib/wine/wineserver64
# libfaketime would make Wine see its prefix as newer than itself and rebuild it.
export NO_FAKE_STAT=1

if [[ ! -f "$prefix/system.reg" ]]; then
    mkdir -p "$(dirname "$prefix")"
    flock "$prefix.lock" bash -c '
        [[ -f "$WINEPREFIX/system.reg" ]] && exit 0
        env -u DISPLAY -u WAYLAND_DISPLAY /usr/lib/wine/wine64 wineboot -i
        "$WINESERVER" -w
        # A crash ends the process at once: winedbg would take a long time under the
        # emulator.
        sed -i "s/^\"Debugger\"=\"winedbg --auto %ld %ld\"\$/\"Debugger\"=\"false\"/" \
            "$WINEPREFIX/system.reg"
        # Wine'"'"'s own fonts, metrically like those of Windows.
        if [[ -d /usr/share/wine/fonts ]]; then
            cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
        fi'
fi
[[ $# -eq 0 ]] && exit 0
exec /usr/lib/wine/wine "$@"
