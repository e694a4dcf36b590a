#!/usr/bin/env bash
# Makes a small sample tree and runs the three converters over it, recursing,
# the way a user would: fonts with the shell palettes, pictures and packs
# with a day set, packs with forced transparency.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$build"
rm -rf demo
"$build/tools/mksamples/mksamples" demo

run() {
    echo "\$ $*"
    "$@"
}
ln -sf tools/fontconv/fontconv tools/pictconv/pictconv tools/packconv/packconv .
run ./fontconv demo n r
run ./pictconv demo lushday n r
run ./packconv demo lushday y r

echo "The sample tree and its PNG files are in $build/demo:"
find demo -name '*.png' | sort | sed 's/^/  /'
