#!/usr/bin/env bash
# The README's test command on a new machine of a Debian release:
#   scripts/test-new-machine.sh bookworm|trixie
# Makes a fresh root of RELEASE that holds what a new machine of it holds before the
# README's commands: Debian's base system (the packages of priority required and important,
# what the installer puts on every machine), the compiler (g++), cmake and git, with the
# release's archive, updates and security updates as sources. Its own git clones the
# checkout's committed HEAD into its own home, and scripts/test.sh runs there as root: it
# installs everything else with apt-get, as on a real machine. Nothing of this machine helps:
# no installed packages, no cached roots, no Wine prefixes, no downloaded packages.
#
# The root is entered with bwrap in namespaces of its own: its processes (X servers, buses,
# Orca, Wine) see only each other and end with it; its network is its own, reaching the
# archive through slirp4netns, so that the abstract sockets of its X servers and buses never
# meet this machine's. Its root is root of this machine, so the kernel's settings are
# read-only there, and it says it is a container, as container managers do: Debian 13's
# procps otherwise applies its sysctl defaults to this machine's kernel as it installs.
# Nothing stays running or mounted; the root goes at the end.
# The log is kept in build/new-machine/RELEASE.log, the sessions' screenshots in
# build/new-machine/RELEASE/. About 35 minutes a release on fifteen cores; the root, in
# /var/tmp, needs about 30 GB free.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

[[ $# -eq 1 && $1 =~ ^(bookworm|trixie)$ ]] || { echo "usage: $0 bookworm|trixie" >&2; exit 2; }
release=$1
if [[ $(id -u) -ne 0 ]]; then
    echo "== sudo: making and entering a new machine's root needs root" >&2
    exec sudo -- "$0" "$@"
fi

"$here/scripts/install-deps.sh" release new-machine
# shellcheck source=scripts/release-root.sh
source "$here/scripts/release-root.sh"

log_dir=$here/build/new-machine
[[ -z ${SUDO_UID:-} ]] || sudo -u "#$SUDO_UID" mkdir -p "$log_dir"
mkdir -p "$log_dir"
log=$log_dir/$release.log
[[ -z $(git -C "$here" status --porcelain --untracked-files=no) ]] ||
    echo "== Changes not committed are not tested: the root gets HEAD" >&2

scratch=$(mktemp -d /var/tmp/tindrel-new-machine.XXXXXX)
slirp=
# shellcheck disable=SC2317 # run by the trap
finish() {
    [[ -z $slirp ]] || kill "$slirp" 2>/dev/null || true
    rm -rf "$scratch"
    # Run through sudo, the log is the developer's.
    [[ -z ${SUDO_UID:-} ]] || chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$log_dir" || true
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

started=$SECONDS
git -C "$here" bundle create -q "$scratch/tindrel.bundle" HEAD
echo "== Making a new $release machine's root"
# The hooks are run by mmdebstrap, with the root's path as $1.
# shellcheck disable=SC2016
mmdebstrap --variant=important --include=g++,cmake,git --quiet \
    --customize-hook='od -An -N16 -tx1 /dev/urandom | tr -d " \n" >"$1/etc/machine-id"; echo >>"$1/etc/machine-id"' \
    --customize-hook='printf "nameserver 10.0.2.3\n" >"$1/etc/resolv.conf"' \
    --customize-hook='printf "127.0.0.1\tlocalhost\n127.0.1.1\tnew-machine\n::1\tlocalhost ip6-localhost ip6-loopback\n" >"$1/etc/hosts"' \
    "$release" "$scratch/root" \
    "deb $release_mirror $release main" \
    "deb $release_mirror $release-updates main" \
    "deb ${release_mirror%/debian}/debian-security $release-security main"
made=$SECONDS
echo "== Made in $((made - started)) s"
mkdir -m 1777 "$scratch/tmp"
mkdir -m 0700 "$scratch/home"
mv "$scratch/tindrel.bundle" "$scratch/home/"
cp "$here/scripts/new-machine-steps.sh" "$scratch/home/"

# bwrap holds the root's first process until its network is there (--block-fd), and tells
# that process's number (--info-fd), through which slirp4netns joins its namespace.
mkfifo "$scratch/go" "$scratch/out"
exec {go}<>"$scratch/go"
tee "$log" <"$scratch/out" &
teeing=$!
# Its first process carries the container mark too: packages look for it there.
container=tindrel-new-machine \
bwrap --bind "$scratch/root" / --bind "$scratch/home" /root --bind "$scratch/tmp" /tmp \
    --dev /dev --proc /proc --ro-bind /proc/sys /proc/sys --ro-bind /sys /sys --tmpfs /run \
    --unshare-pid --unshare-ipc --unshare-net --unshare-uts --hostname new-machine \
    --cap-add ALL --die-with-parent \
    --info-fd 3 --block-fd 4 \
    --clearenv --setenv HOME /root --setenv USER root --setenv LOGNAME root \
    --setenv LANG C.UTF-8 --setenv TERM "${TERM:-dumb}" \
    --setenv PATH /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    --setenv container tindrel-new-machine --ro-bind-data 5 /run/systemd/container \
    --chdir /root \
    bash /root/new-machine-steps.sh \
    3>"$scratch/info" 4<&"$go" 5<<<tindrel-new-machine >"$scratch/out" 2>&1 &
sandbox=$!
pid=
for _ in $(seq 100); do
    pid=$(sed -n 's/.*"child-pid": *\([0-9]*\).*/\1/p' "$scratch/info")
    [[ -n $pid ]] && break
    kill -0 "$sandbox" 2>/dev/null || break
    sleep 0.1
done
[[ -n $pid ]] || { echo "== The root did not start" >&2; exit 1; }
slirp4netns --configure --mtu=65520 --disable-host-loopback --ready-fd=3 "$pid" tap0 \
    3> "$scratch/ready" >"$scratch/slirp.log" 2>&1 &
slirp=$!
for _ in $(seq 100); do
    [[ -s $scratch/ready ]] && break
    kill -0 "$slirp" 2>/dev/null || { cat "$scratch/slirp.log" >&2; exit 1; }
    sleep 0.1
done
[[ -s $scratch/ready ]] || { echo "== The root's network did not come up" >&2; exit 1; }
echo go >&"$go"

status=0
wait "$sandbox" || status=$?
wait "$teeing" || true
# Whatever the root started ended with it, and its mounts with them: no process here still
# sees a mount of its folders (a process's own root is not shown outside its namespace).
for proc in /proc/[0-9]*; do
    grep -qsF "$scratch/" "$proc/mountinfo" || continue
    echo "== Left running: $(tr '\0' ' ' <"$proc/cmdline" 2>/dev/null)" >&2
    status=1
done
if grep -F "$scratch/" /proc/self/mountinfo >&2; then
    echo "== Left mounted: the above" >&2
    status=1
fi
# The sessions' screenshots, with what a failed test left, for a look afterwards.
rm -rf "${log_dir:?}/$release"
for shots in "$scratch"/home/tindrel/build/*-sessions; do
    [[ -d $shots ]] || continue
    mkdir -p "$log_dir/$release" && cp -r "$shots" "$log_dir/$release/" || true
done
echo "== New $release machine: the root made in $((made - started)) s, scripts/test.sh" \
    "$( ((status == 0)) && echo passed || echo "FAILED (status $status)") in" \
    "$((SECONDS - made)) s; $((SECONDS - started)) s in all" | tee -a "$log"
# What the package installs took: this machine's lists, and the roots made inside.
grep -E '^== (Installed|Made in|.*installed with apt-get)' "$log" | tee -a "$log" || true
exit "$status"
