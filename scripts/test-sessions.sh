#!/usr/bin/env bash
# The walk-through in real desktop sessions of a Debian release, with the release's .deb
# installed as a new user gets it:
#   scripts/test-sessions.sh RELEASE [SESSION...] [unittest options]
#   e.g. trixie; trixie gnome-wayland; trixie gnome-x11 -k orca
# A SESSION is ROOT or ROOT-VARIANT (gnome, gnome-x11): each ROOT's session is held by a root
# made with scripts/deps/session-tools.txt and session-ROOT.txt, with the recommended
# packages as apt installs them, cached like the suite's roots; no SESSION: every ROOT that
# has a list. For each root:
# 1. the release's .deb (built as scripts/test-package.sh builds it) is installed with
#    `apt-get install` into a copy of the root (an overlay on it, thrown away at the end),
#    and a user made for the session (uid 1000);
# 2. the copy is entered with bwrap (its own processes, network, /tmp and /run), a system
#    bus started, and tests/e2e/test_sessions.py run as that user, for the sessions of that
#    root that were asked for (TINDREL_SESSIONS).
# Screenshots of the sessions are left in build/RELEASE-sessions. Every root runs even when
# an earlier one fails; the exit status says whether all passed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/release-root.sh
source "$here/scripts/release-root.sh"

[[ $# -ge 1 ]] || { echo "usage: $0 RELEASE [SESSION...]" >&2; exit 2; }
release=$1; shift
asked=()
while [[ $# -gt 0 && $1 != -* ]]; do asked+=("$1"); shift; done
options=("$@")
if [[ ${#asked[@]} -eq 0 ]]; then
    for list in "$here"/scripts/deps/session-*.txt; do
        name=${list##*/session-}; name=${name%.txt}
        [[ $name == tools ]] || asked+=("$name")
    done
fi
roots=()
for session in "${asked[@]}"; do
    root=${session%%-*}
    [[ -f $here/scripts/deps/session-$root.txt ]] ||
        { echo "no scripts/deps/session-$root.txt for the session $session" >&2; exit 2; }
    [[ " ${roots[*]} " == *" $root "* ]] || roots+=("$root")
done

"$here/scripts/install-deps.sh" release
deb=$(release_deb "$release")
shots=$here/build/$release-sessions
mkdir -p "$shots"
scratch=$(mktemp -d /var/tmp/tindrel-sessions.XXXXXX)
trap '"${release_sudo[@]}" rm -rf "$scratch"' EXIT
archives=$release_cache/apt-archives-$release
"${release_sudo[@]}" mkdir -p "$archives/partial"

failed=()
for root in "${roots[@]}"; do
    sessions=()
    for session in "${asked[@]}"; do
        [[ ${session%%-*} == "$root" ]] && sessions+=("$session")
    done
    started=$SECONDS
    dir=$(release_recommends=1 release_root "$release" "session-$root" session-tools "session-$root") ||
        { failed+=("$root: its root"); continue; }
    made=$SECONDS
    copy=$scratch/$root
    mkdir -p "$copy/upper" "$copy/work"
    overlay=(--overlay-src "$dir" --overlay "$copy/upper" "$copy/work" /)
    release_sudo_says "Installing the package into a copy of the $root session's root"
    # The root's own network view is this machine's, so that apt reaches the archive.
    if ! "${release_sudo[@]}" bwrap "${overlay[@]}" --dev /dev --proc /proc \
            --ro-bind /etc/resolv.conf /etc/resolv.conf --bind "$archives" /var/cache/apt/archives \
            --tmpfs /run --perms 01777 --tmpfs /tmp --ro-bind "$deb" "/tmp/${deb##*/}" \
            --unshare-pid --die-with-parent \
            --clearenv --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv LANG C.UTF-8 \
            --setenv DEBIAN_FRONTEND noninteractive --chdir /tmp \
            sh -c 'apt-get update -q >/dev/null && apt-get install -y -q ./tindrel_*.deb >/dev/null &&
                   useradd --create-home --uid 1000 --shell /bin/bash user'; then
        failed+=("$root: the package's install")
        continue
    fi
    installed=$SECONDS
    echo "== $release, $root session: the package installed with apt-get into a copy of its" \
         "root in $((installed - made)) s (the root in $((made - started)) s); running ${sessions[*]}"
    # As the system makes them at boot: the X sockets' folder, open to all, and the user's
    # runtime folder; then a system bus, and the tests as the user, from a folder of their
    # own: the checkout may lie where the user cannot reach (root's home on a new machine).
    # shellcheck disable=SC2016 # expanded inside the root
    entry='sessions=$1 shots=$2; shift 2
           mkdir -m 1777 /tmp/.X11-unix && install -d -m 700 -o user -g user /run/user/1000 &&
           mkdir -p /run/dbus && dbus-daemon --system --fork &&
           install -d -m 755 -o user -g user /tmp/shots || exit 1
           cd /tmp/tindrel-e2e || exit 1
           setpriv --reuid=1000 --regid=1000 --init-groups --reset-env env \
               LANG=C.UTF-8 XDG_RUNTIME_DIR=/run/user/1000 TINDREL_EXE=/usr/bin/tindrel \
               TINDREL_SESSIONS="$sessions" TINDREL_SESSION_SHOTS=/tmp/shots \
               PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m unittest -v test_sessions "$@"
           status=$?
           cp -r /tmp/shots/. "$shots"/
           exit $status'
    if ! "${release_sudo[@]}" bwrap "${overlay[@]}" --dev /dev --proc /proc --ro-bind /sys /sys \
            --perms 01777 --tmpfs /tmp --tmpfs /run --perms 01777 --tmpfs /var/tmp \
            --ro-bind "$here/tests/e2e" /tmp/tindrel-e2e --bind "$shots" "$shots" \
            --unshare-pid --unshare-ipc --unshare-net --unshare-uts --hostname "$root-session" \
            --die-with-parent --clearenv --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin \
            --setenv TERM "${TERM:-dumb}" \
            sh -c "$entry" sh "${sessions[*]}" "$shots" "${options[@]}"; then
        failed+=("$root: ${sessions[*]}")
    fi
    echo "== $release, $root session: the walk-through in $((SECONDS - installed)) s"
done
# Written as root inside the roots; the developer's own, as the rest of the build folder.
"${release_sudo[@]}" chown -R "$(id -u):$(id -g)" "$shots"

for part in "${failed[@]}"; do
    echo "== $release sessions, $part: FAILED"
done
[[ ${#failed[@]} -eq 0 ]]
