# Roots of Debian releases for scripts/test-release.sh and the package checks: made with
# mmdebstrap from Debian's archive, cached outside the checkout, entered with bwrap.
# Sourced, not run.

release_mirror=http://deb.debian.org/debian
release_cache=${XDG_CACHE_HOME:-$HOME/.cache}/tindrel/roots
release_sudo=()
[[ $(id -u) -eq 0 ]] || release_sudo=(sudo)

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
# for these lists. NAME tells roots of one release apart.
release_root() {
    local release=$1 name=$2; shift 2
    local pkgs key dir
    pkgs=$(release_packages "$@")
    # Bump the recipe's number when what a root holds changes other than by the lists.
    key=$(printf 'recipe 1\n%s\n%s\n%s\n' "$release" "$release_mirror" "$pkgs" | sha256sum | cut -c1-16)
    dir=$release_cache/$release-$name-$key
    if [[ ! -e $dir/.made ]]; then
        "${release_sudo[@]}" mkdir -p "$release_cache"
        (
            # One maker at a time per root; a second run waits and then finds it made.
            exec 9>"$release_cache/.$release-$name.lock"
            flock 9
            [[ -e $dir/.made ]] && exit 0
            local tmp=$dir.part started=$SECONDS
            "${release_sudo[@]}" rm -rf "$tmp"
            echo "== Making a $release root ($name) in $dir" >&2
            "${release_sudo[@]}" mmdebstrap --variant=apt --quiet \
                ${pkgs:+--include="$(paste -sd, <<<"$pkgs")"} \
                --customize-hook='od -An -N16 -tx1 /dev/urandom | tr -d " \n" >"$1/etc/machine-id"; echo >>"$1/etc/machine-id"' \
                --customize-hook='rm -f "$1"/var/cache/apt/archives/*.deb' \
                "$release" "$tmp" "$release_mirror" >&2
            "${release_sudo[@]}" touch "$tmp/.made"
            "${release_sudo[@]}" mv "$tmp" "$dir"
            echo "== Made in $((SECONDS - started)) s" >&2
            # Roots made from older lists are not needed any more.
            local old
            for old in "$release_cache/$release-$name"-*; do
                [[ $old == "$dir" || ! -d $old ]] || "${release_sudo[@]}" rm -rf "$old"
            done
        ) || return 1
    fi
    printf '%s\n' "$dir"
}

# in_root ROOT CHECKOUT COMMAND...: runs COMMAND in ROOT with the checkout bound in at the
# same path. The root itself stays read-only; /tmp, /run, /var/tmp and the home are fresh
# (the temporary folders open to every user, as on a system) and go when COMMAND ends, and
# so does every process it started (its own PID namespace). The network is a private
# loopback, so that X displays and buses cannot meet the host's.
in_root() {
    local root=$1 checkout=$2; shift 2
    local caps=() top=() entry
    [[ $(id -u) -eq 0 ]] && caps=(--cap-add ALL)
    # The root's own folders, read-only, on a fresh / in which the checkout's path can be made.
    for entry in "$root"/*; do
        case ${entry##*/} in dev | proc | sys | tmp | run | root) continue ;; esac
        if [[ -L $entry ]]; then
            top+=(--symlink "$(readlink "$entry")" "/${entry##*/}")
        elif [[ -d $entry ]]; then
            top+=(--ro-bind "$entry" "/${entry##*/}")
        fi
    done
    "${release_sudo[@]}" bwrap "${caps[@]}" \
        --tmpfs / "${top[@]}" \
        --dev /dev --proc /proc --ro-bind /sys /sys \
        --perms 1777 --tmpfs /tmp --tmpfs /run --perms 1777 --tmpfs /var/tmp --tmpfs /root \
        --bind "$checkout" "$checkout" \
        ${IN_ROOT_BIND:+--bind "$IN_ROOT_BIND" "$IN_ROOT_BIND"} \
        --unshare-pid --unshare-ipc --unshare-net --unshare-uts --hostname "${root##*/}" \
        --die-with-parent \
        --clearenv --setenv HOME /root --setenv USER root --setenv LANG C.UTF-8 \
        --setenv PATH /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        --setenv TERM "${TERM:-dumb}" \
        --chdir "$checkout" \
        "$@"
}
