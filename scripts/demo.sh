#!/usr/bin/env bash
# Makes a small sample tree and runs the three converters over it, recursing,
# the way a user would: fonts with the shell palettes, pictures and packs
# with a day set, packs with forced transparency.  Then exports the palettes
# of that day set with palconv, changes one of them (red and blue swapped in
# palette 503, the landscape's) and converts a copy of the tree once more
# with the changed palette (NOLVARCONV_PALETTES), so both can be compared.
# Last, the way back through a working folder, the tree only read: the
# converter writes its PNGs into work/, one of them is repainted there
# (repaintpng stands in for an editor), pngback reads it from work/ and
# writes the changed asset file into mod/, and the converter turns that
# file into a PNG again, showing the repainted colours.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$build"
[ -d demo ] && chmod -R u+w demo
rm -rf demo demo-own demo-back work mod mod-check palettes own-palettes sunset-repainted.png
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
echo "The way back, through a working folder: the tree demo is only read, the PNGs go to work/,"
echo "the changed asset files to mod/:"
chmod -R a-w demo
echo "\$ NOLVARCONV_OUTPUT=work ./pictconv demo lushday n r >/dev/null"
NOLVARCONV_OUTPUT=work ./pictconv demo lushday n r >/dev/null
run ./repaintpng work/demo/pictures/sunset.png
cp work/demo/pictures/sunset.png sunset-repainted.png
# Nothing else was edited: every other picture is reported unchanged, and
# mod/ receives the one file that changed.
run ./pngback --set lushday --from work -r -o mod demo/pictures
chmod -R u+w demo
echo "\$ NOLVARCONV_OUTPUT=mod-check ./pictconv mod lushday n r >/dev/null"
NOLVARCONV_OUTPUT=mod-check ./pictconv mod lushday n r >/dev/null
run ./repaintpng --compare sunset-repainted.png mod-check/mod/demo/pictures/sunset.png
echo "The repainted picture:                   $build/sunset-repainted.png"
echo "Its asset file, converted once more:     $build/mod-check/mod/demo/pictures/sunset.png"
echo "(the picture as first converted:         $build/demo/pictures/sunset.png)"
echo "The short way, in place: without NOLVARCONV_OUTPUT the PNGs lie beside the asset files,"
echo "and 'pngback --set lushday -r demo' puts the changes into the tree's own files."
echo
echo "The programs are $build/tools/<name>/<name> (fontconv, pictconv, packconv, palconv, pngback);"
echo "'make install PREFIX=DIR' puts them in DIR/bin and their manual pages in DIR/share/man/man1,"
echo "and 'man ./man/pngback.1' reads a manual page here without installing."
