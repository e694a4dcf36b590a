#!/usr/bin/env bash
# Measures how the PNGs of the sample tree come back through paint programs
# (see measure.py): installs the editors from the system's packages when
# missing (apt-get, as root), builds the tools, and measures each editor
# named (all when none is), writing the cases and their results under
# OUT (BUILD/editors/ unless OUT is set) and the tables to OUT/summary.md.
#   [OUT=DIR] scripts/editors/measure.sh [BUILD] [EDITOR...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
shift || true
editors=("$@")
[ ${#editors[@]} -gt 0 ] || editors=(gimp krita imagemagick pillow grafx2 mtpaint kolourpaint)

packages=(python3-pil xvfb xdotool x11-apps imagemagick)
for e in "${editors[@]}"; do
    case $e in
    gimp) packages+=(gimp) ;;
    krita) packages+=(krita python3-pyqt5) ;;
    grafx2 | mtpaint | kolourpaint) packages+=("$e") ;;
    esac
done
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "editors: installing ${missing[*]}"
    apt-get update -o DPkg::Lock::Timeout=300 >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        -o DPkg::Lock::Timeout=300 "${missing[@]}" >/dev/null
fi

cmake --build "$build" -j "${JOBS:-2}" --target fontconv pictconv packconv palconv pngback mksamples >/dev/null
out=${OUT:-$build/editors}
rm -rf "$out"
mkdir -p "$out"
/usr/bin/python3 "$here/measure.py" "$build" "$out" "${editors[@]}" >"$out/summary.md.tmp" || true
case " ${editors[*]} " in
*" gimp "*) bash "$here/gimppalettes.sh" "$build" "$out" >>"$out/summary.md.tmp" ;;
esac
mv "$out/summary.md.tmp" "$out/summary.md"
echo "editors: the tables are in $out/summary.md"
