#!/usr/bin/env bash
# Makes a small sample tree and runs the three converters over it, recursing,
# the way a user would: fonts with the shell palettes, pictures and packs
# with a day set, packs with forced transparency.  Then exports the palettes
# of that day set with palconv, changes one of them (red and blue swapped in
# palette 503, the landscape's) and converts a copy of the tree once more
# with the changed palette (NOLVARCONV_PALETTES), so both can be compared.
# Last, the way back: one PNG of a third copy is repainted (repaintpng stands
# in for an editor), pngback puts it into its asset file, and the converter
# turns that file into a PNG again, showing the repainted colours.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$build"
rm -rf demo demo-own demo-back palettes own-palettes sunset-repainted.png
"$build/tools/mksamples/mksamples" demo
cp -r demo demo-own

run() {
    echo "\$ $*"
    "$@"
}
ln -sf tools/fontconv/fontconv tools/pictconv/pictconv tools/packconv/packconv tools/palconv/palconv \
    tools/pngback/pngback tools/mksamples/repaintpng .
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

echo
echo "The way back, in a copy of the converted tree:"
cp -r demo demo-back
run ./repaintpng demo-back/pictures/sunset.png
cp demo-back/pictures/sunset.png sunset-repainted.png
# Nothing else was edited: every other picture is reported unchanged and
# keeps its file as it was.
run ./pngback --set lushday -r demo-back/pictures
echo "\$ ./pictconv demo-back lushday n r >/dev/null"
./pictconv demo-back lushday n r >/dev/null
run ./repaintpng --compare sunset-repainted.png demo-back/pictures/sunset.png
echo "The repainted picture:                   $build/sunset-repainted.png"
echo "Its asset file, converted once more:     $build/demo-back/pictures/sunset.png"
echo "(the picture as first converted:         $build/demo/pictures/sunset.png)"
echo
echo "The programs are $build/tools/<name>/<name> (fontconv, pictconv, packconv, palconv, pngback);"
echo "'make install PREFIX=DIR' puts them in DIR/bin and their manual pages in DIR/share/man/man1,"
echo "and 'man ./man/pngback.1' reads a manual page here without installing."
