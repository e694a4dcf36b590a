#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Quiet and quick when everything is present.
set -euo pipefail

packages=(cmake g++ make pkg-config libpng-dev zlib1g-dev libgtest-dev pngcheck groff-base "$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages and not root: run 'apt-get install ${missing[*]}' as root" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
. "$(dirname "$0")/packagelock.sh"
waitforpackagelock
apt-get "${aptlockopts[@]}" update -qq
waitforpackagelock
apt-get "${aptlockopts[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
