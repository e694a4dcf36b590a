#!/usr/bin/env bash
# Makes a small sample tree and runs the three converters over it, recursing,
# the way a user would: fonts with the shell palettes, pictures and packs
# with a day set, packs with forced transparency.  Then exports the palettes
# of that day set with palconv, changes one of them (red and blue swapped in
# palette 503, the landscape's) and converts a copy of the tree once more
# with the changed palette (NOLVARCONV_PALETTES), so both can be compared.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$build"
rm -rf demo demo-own palettes own-palettes
"$build/tools/mksamples/mksamples" demo
cp -r demo demo-own

run() {
    echo "\$ $*"
    "$@"
}
ln -sf tools/fontconv/fontconv tools/pictconv/pictconv tools/packconv/packconv tools/palconv/palconv .
run ./fontconv demo n r
run ./pictconv demo lushday n r
run ./packconv demo lushday y r

echo "The sample tree and its PNG files are in $build/demo:"
find demo -name '*.png' | sort | sed 's/^/  /'

echo
run ./palconv export palettes --set lushday
echo "The palettes of lushday, side by side: $build/palettes/lushday.png"
echo "(each as a GIMP palette in $build/palettes/lushday/; --format all writes the other formats too)"

# One palette file per palette the user changes: here 503, red and blue swapped.
mkdir -p own-palettes/lushday
awk 'NR <= 4 { print; next } { printf "%3d %3d %3d\t%s %s\n", $3, $2, $1, $4, $5 }' \
    palettes/lushday/503.gpl >own-palettes/lushday/503.gpl
run ./palconv check own-palettes --set lushday
echo "\$ NOLVARCONV_PALETTES=own-palettes ./pictconv demo-own lushday n r"
NOLVARCONV_PALETTES=own-palettes ./pictconv demo-own lushday n r
echo
echo "The same pictures with palette 503 from own-palettes/lushday/503.gpl are in $build/demo-own:"
find demo-own -name '*.png' | sort | sed 's/^/  /'
echo "Compare $build/demo/pictures/sunset.png with $build/demo-own/pictures/sunset.png"
