#!/usr/bin/env bash
# Makes a small sample tree and runs the three converters over it.
set -euo pipefail
build=${1:-build}
tree=$build/demo
rm -rf "$tree"
mkdir -p "$tree"
"$build/mksamples" "$tree"
(cd "$tree" && ../fontconv . n r) 
