# Roots of Debian releases for scripts/test-release.sh and the package checks: made with
# mmdebstrap from Debian's archive, cached outside the checkout, entered with bwrap.
# Sourced, not run.
# shellcheck shell=bash

release_mirror=http://deb.debian.org/debian
release_cache=${XDG_CACHE_HOME:-$HOME/.cache}/tindrel/roots
release_sudo=()
[[ $(id -u) -eq 0 ]] || release_sudo=(sudo)

# The code name of the Debian release this machine runs (bookworm, trixie); empty elsewhere.
host_release() {
    (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# release_sudo_says WHAT: tells a developer who is not root, in one line, why sudo asks.
release_sudo_says() {
    [[ ${#release_sudo[@]} -eq 0 ]] || echo "== sudo: $1 needs root" >&2
}

# The packages that scripts/deps/<set>.txt name, one a line; those of another architecture
# (wine32:i386) are left out.
release_packages() {
    local deps set
    deps=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/deps
    for set in "$@"; do
        grep -v -e '^#' -e '^[[:space:]]*$' -e ':' "$deps/$set.txt"
    done | sort -u
}

# release_root RELEASE NAME [SET...]: prints the path of a root of RELEASE holding the
# packages of the SETs (none: apt and what it needs), making it first when the cache has none
# for these lists. NAME tells roots of one release apart. A root that could not be made
# whole fails the call and leaves nothing in the cache.
# With release_recommends=1 in the environment, apt installs the recommended packages too, as
# it does on a user's machine (a whole desktop as Debian installs it).
release_root() {
    local release=$1 name=$2; shift 2
    local pkgs key dir recipe='recipe 1'
    pkgs=$(release_packages "$@") || return 1
    [[ ${release_recommends:-} == 1 ]] && recipe='recipe 1, recommended packages'
    # Bump the recipe's number when what a root holds changes other than by the lists.
    key=$(printf '%s\n%s\n%s\n%s\n' "$recipe" "$release" "$release_mirror" "$pkgs" | sha256sum | cut -c1-16)
    dir=$release_cache/$release-$name-$key
    if [[ ! -e $dir/.made ]]; then
        release_make_root "$release" "$name" "$dir" "$pkgs" || return 1
    fi
    printf '%s\n' "$dir"
}

# release_make_root RELEASE NAME DIR PACKAGES: makes the root DIR. It runs where `set -e` is
# off (its caller is tested), so every step is checked; the half-made root goes on failure.
release_make_root() {
    local release=$1 name=$2 dir=$3 pkgs=$4
    # The cache and its locks are the developer's own; only the roots in it are root's.
    mkdir -p "$release_cache" || return 1
    (
        # One maker at a time per root; a second run waits and then finds it made.
        exec 9>"$release_cache/.$release-$name.lock" || exit 1
        flock 9 || exit 1
        [[ -e $dir/.made ]] && exit 0
        tmp=$dir.part
        started=$SECONDS
        trap '"${release_sudo[@]}" rm -rf "$tmp"' EXIT
        release_sudo_says "Making a $release root with mmdebstrap"
        "${release_sudo[@]}" rm -rf "$tmp" || exit 1
        echo "== Making a $release root ($name) in $dir" >&2
        # mmdebstrap's own account, apt's included, goes to a log: on failure its last
        # lines say why (a missing package, an archive that does not answer), where a
        # quiet run would say only that the setup failed.
        log=$release_cache/$release-$name.log
        # The hooks are run by mmdebstrap, with the root's path as $1.
        # shellcheck disable=SC2016
        recommends=()
        [[ ${release_recommends:-} == 1 ]] && recommends=(--aptopt='APT::Install-Recommends "true"')
        if ! "${release_sudo[@]}" mmdebstrap --variant=apt "${recommends[@]}" \
                ${pkgs:+--include="$(paste -sd, <<<"$pkgs")"} \
                --customize-hook='od -An -N16 -tx1 /dev/urandom | tr -d " \n" >"$1/etc/machine-id"; echo >>"$1/etc/machine-id"' \
                --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
                "$release" "$tmp" "$release_mirror" >"$log" 2>&1; then
            tail -n 25 "$log" >&2
            echo "== Making the $release root ($name) failed; nothing of it is kept;" \
                 "mmdebstrap's log: $log" >&2
            exit 1
        fi
        "${release_sudo[@]}" touch "$tmp/.made" && "${release_sudo[@]}" mv "$tmp" "$dir" || exit 1
        trap - EXIT
        echo "== Made in $((SECONDS - started)) s" >&2
        # Roots made from older lists are not needed any more.
        for old in "$release_cache/$release-$name"-*; do
            [[ $old == "$dir" || ! -d $old ]] || "${release_sudo[@]}" rm -rf "$old"
        done
    )
}

# in_root ROOT CHECKOUT COMMAND...: runs COMMAND in ROOT with the checkout bound in at the
# same path, as root. The root itself stays read-only; /tmp, /run, /var/tmp and the home are
# fresh (the temporary folders open to every user, as on a system) and go when COMMAND ends,
# and so does every process it started (its own PID namespace). The network is a private
# loopback, so that X displays and buses cannot meet the host's. A developer who is not root
# is root only in a user namespace of their own, so that what COMMAND writes into the
# checkout stays theirs.
in_root() {
    local root=$1 checkout=$2; shift 2
    local user=() top=() entry
    [[ $(id -u) -eq 0 ]] || user=(--unshare-user --uid 0 --gid 0)
    # The root's own folders, read-only, on a fresh / in which the checkout's path can be made;
    # empty ones (/home, /mnt, /srv...) are left out, so that it can be made in them too.
    for entry in "$root"/*; do
        case ${entry##*/} in dev | proc | sys | tmp | run | root) continue ;; esac
        [[ -L $entry || -n $(ls -A "$entry") ]] || continue
        if [[ -L $entry ]]; then
            top+=(--symlink "$(readlink "$entry")" "/${entry##*/}")
        elif [[ -d $entry ]]; then
            top+=(--ro-bind "$entry" "/${entry##*/}")
        fi
    done
    bwrap "${user[@]}" --cap-add ALL \
        --tmpfs / "${top[@]}" \
        --dev /dev --proc /proc --ro-bind /sys /sys \
        --perms 1777 --tmpfs /tmp --tmpfs /run --perms 1777 --tmpfs /var/tmp --tmpfs /root \
        --bind "$checkout" "$checkout" \
        --unshare-pid --unshare-ipc --unshare-net --unshare-uts --hostname "${root##*/}" \
        --die-with-parent \
        --clearenv --setenv HOME /root --setenv USER root --setenv LANG C.UTF-8 \
        --setenv PATH /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        --setenv TERM "${TERM:-dumb}" \
        --chdir "$checkout" \
        "$@"
}

# release_deb RELEASE: builds the .deb of RELEASE with the README's commands
# (scripts/build-deb.sh, which checks it with that release's lintian): on this machine when
# it runs RELEASE (build/release), otherwise in the suite's root of RELEASE
# (build/RELEASE-release). Prints the .deb's path.
release_deb() {
    local release=$1 here build root debs
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    if [[ $release == "$(host_release)" ]]; then
        build=build/release
        "$here/scripts/install-deps.sh" core linux >&2 || return 1
        (cd "$here" && scripts/build-deb.sh "$build") >&2 || return 1
    else
        build=build/$release-release
        root=$(release_root "$release" full core linux) || return 1
        in_root "$root" "$here" scripts/build-deb.sh "$build" >&2 || return 1
    fi
    debs=("$here/$build"/tindrel_*.deb)
    [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "no single .deb in $build" >&2; return 1; }
    echo "== $release: ${debs[0]#"$here/"} built, lintian finds no error and no warning" >&2
    printf '%s\n' "${debs[0]}"
}
