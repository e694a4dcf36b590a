#!/usr/bin/env bash
# make install and make uninstall.
#
#   scripts/install.sh install BUILD PREFIX   installs the programs built in
#       BUILD under PREFIX (cmake --install), which lists every file it puts
#       there in BUILD/install_manifest.txt; the folders the install makes
#       (those missing before) are listed in BUILD/install_folders.txt
#   scripts/install.sh uninstall BUILD        removes exactly those files,
#       then those folders where they are empty, and the two lists
#
# A relative PREFIX is taken from the clone's top folder.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
build=$(realpath -m "${2:-build}")
files=$build/install_manifest.txt
folders=$build/install_folders.txt

case "$mode" in
install)
    prefix=$(realpath -m "${3:?usage: $0 install BUILD PREFIX}")
    # What the install will put where, learnt from an install into a
    # scratch folder: the folders it needs that do not stand yet are the
    # ones it makes.
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
    # Folders made by an earlier install from this tree stay listed while
    # they stand, so a second install does not forget them.
    (cd "$stage" && find . -type d | sed 's|^\.||') | while read -r d; do
        if [ -n "$d" ] && [ ! -d "$d" ]; then echo "$d"; fi
    done >"$folders.new"
    if [ -f "$folders" ]; then
        while read -r d; do
            if [ -d "$d" ]; then echo "$d"; fi
        done <"$folders" >>"$folders.new"
    fi
    sort -u -o "$folders.new" "$folders.new"
    cmake --install "$build" --prefix "$prefix"
    mv "$folders.new" "$folders"
    ;;
uninstall)
    if [ ! -f "$files" ]; then
        echo "uninstall: nothing installed from $build (no install_manifest.txt)" >&2
        exit 1
    fi
    while read -r f || [ -n "$f" ]; do
        if [ -f "$f" ] || [ -L "$f" ]; then
            rm -f -- "$f"
            echo "-- Removed: $f"
        fi
    done <"$files"
    # The folders the install made, deepest first, where nothing else was
    # put in them since.
    if [ -f "$folders" ]; then
        sort -r "$folders" | while read -r d; do
            [ -d "$d" ] && rmdir -- "$d" 2>/dev/null && echo "-- Removed: $d/"
        done || true
    fi
    rm -f "$files" "$folders"
    ;;
*)
    echo "usage: $0 install BUILD PREFIX | uninstall BUILD" >&2
    exit 2
    ;;
esac
