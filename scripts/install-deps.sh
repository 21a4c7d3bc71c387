#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/<set>.txt that are missing.
# Usage: scripts/install-deps.sh SET...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
for set in "$@"; do
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done < "$here/deps/$set.txt"
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
# Packages of a foreign architecture (wine32:i386) need that architecture enabled first.
for pkg in "${missing[@]}"; do
    arch=${pkg##*:}
    [[ "$pkg" == *:* && "$arch" != "$(dpkg --print-architecture)" ]] || continue
    dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
done
# Another apt run (a desktop's updater, a second checkout) is waited for, not failed on.
lock=(-o DPkg::Lock::Timeout=900)
started=$SECONDS
$sudo apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
echo "== Installed ${#missing[@]} packages in $((SECONDS - started)) s"
