#!/usr/bin/env bash
# The Windows build of the three tools and its test run under wine.
#
#   scripts/windows.sh deps    install the cross compiler, mingw zlib and wine
#   scripts/windows.sh build   deps, libpng for mingw (once), the .exe files
#   scripts/windows.sh check   build, then the end-to-end tests against the .exe files
#
# WINBUILD (default build-windows) holds the cross build, libpng and the wine
# prefix; LINUXBUILD (default build-win-linux) holds the Linux build of the
# test programs.  Quiet when everything is already in place.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
winbuild=$(realpath -m "${WINBUILD:-build-windows}")
linuxbuild=$(realpath -m "${LINUXBUILD:-build-win-linux}")
jobs=${JOBS:-2}
deps="$winbuild/deps"
prefix="$deps/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

packages=(g++-mingw-w64-x86-64-win32 libz-mingw-w64-dev wine wine64 dpkg-dev)

installdeps() {
    bash scripts/deps.sh "${packages[@]}"
}

# apt, set up privately under $deps/apt: its own sources (deb-src entries
# that mirror the machine's deb entries, so the source comes from wherever the
# machine's packages come from), lists, cache and state.  The machine's apt
# configuration is read but never changed.
aptdir="$deps/apt"
aptopts=(-o Dir::Etc::SourceList="$aptdir/sources.list" -o Dir::Etc::SourceParts="$aptdir/sources.list.d"
         -o Dir::State="$aptdir/state" -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache")

# Prints the machine's deb entries as deb-src ones: deb822 stanzas of
# sources.list.d/*.sources (those not disabled) and one-line entries of
# sources.list and sources.list.d/*.list.
mirrorentries() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -r "$f" ] || continue
        awk '
            function flush() { if (n && deb && enabled) { for (i = 1; i <= n; i++) print line[i]; print "" }
                               n = 0; deb = 0; enabled = 1 }
            BEGIN { enabled = 1 }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            tolower($0) ~ /^types:/ { if ((" " substr($0, 7) " ") ~ /[ \t]deb[ \t]/) deb = 1
                                      line[++n] = "Types: deb-src"; next }
            tolower($0) ~ /^enabled:/ && tolower($2) == "no" { enabled = 0 }
            { line[++n] = $0 }
            END { flush() }' "$f"
    done >"$aptdir/sources.list.d/mirror.sources"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$f" ] || continue
        sed -n 's/^[ \t]*deb[ \t]/deb-src /p' "$f"
    done >"$aptdir/sources.list.d/mirror.list"
}

# The libpng1.6 source, unpacked into $deps/src/libpng.  The versions the
# indexes name are tried newest first, then the release suite's: a mirror may
# list a new release before it serves the release's files.  apt checks every
# file against the signed indexes.
fetchlibpng() {
    rm -rf "$aptdir" "$deps/src"
    mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial" \
        "$aptdir/state" "$deps/src"
    : >"$aptdir/sources.list"
    mirrorentries
    local log="$deps/apt.log"
    apt-get "${aptopts[@]}" update >"$log" 2>&1 || true
    local versions=() v
    for v in $(apt-cache "${aptopts[@]}" showsrc libpng1.6 2>>"$log" |
               awk '/^Package: / { p = $2 } /^Version: / && p == "libpng1.6" { print $2 }' | sort -u); do
        local i=${#versions[@]}
        while [ "$i" -gt 0 ] && dpkg --compare-versions "$v" gt "${versions[i-1]}"; do
            versions[i]=${versions[i-1]}; i=$((i - 1))
        done
        versions[i]=$v
    done
    local candidates=() codename
    for v in "${versions[@]}"; do candidates+=("libpng1.6=$v"); done
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] && candidates+=("libpng1.6/$codename")
    local c
    for c in "${candidates[@]}"; do
        rm -rf "$deps/src/get"
        mkdir -p "$deps/src/get"
        if (cd "$deps/src/get" && apt-get "${aptopts[@]}" source --download-only "$c") >>"$log" 2>&1 &&
           dpkg-source -x "$deps/src/get"/*.dsc "$deps/src/libpng" >>"$log" 2>&1; then
            echo "libpng source: $c"
            return 0
        fi
        rm -rf "$deps/src/libpng"
    done
    echo "could not fetch the libpng1.6 source: tried ${candidates[*]:-nothing (no version found)} from the deb-src entries in $aptdir/sources.list.d; apt's messages are in $log" >&2
    exit 1
}

# libpng for mingw, built from that source and installed below $deps once; a
# later run finds $prefix/lib/libpng.a and does nothing.
buildlibpng() {
    [ -f "$prefix/lib/libpng.a" ] && return 0
    echo "building libpng for mingw in $deps"
    fetchlibpng
    local src="$deps/src/libpng"
    cmake -S "$src" -B "$deps/libpng-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_ROOT=/usr/x86_64-w64-mingw32 -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
        >"$deps/libpng-configure.log" 2>&1 || { cat "$deps/libpng-configure.log" >&2; exit 1; }
    cmake --build "$deps/libpng-build" -j "$jobs" >"$deps/libpng-build.log" 2>&1 ||
        { cat "$deps/libpng-build.log" >&2; exit 1; }
    cmake --install "$deps/libpng-build" >/dev/null
}

buildexe() {
    if [ ! -f "$winbuild/CMakeCache.txt" ]; then
        cmake -S . -B "$winbuild" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_PREFIX_PATH="$prefix" -DCONV_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$winbuild" -j "$jobs" --target fontconv pictconv packconv
}

# A wine prefix of our own, made once, headless and without the mono and
# gecko installers that a first start would offer.
setupwine() {
    export WINEPREFIX="$winbuild/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    unset DISPLAY WAYLAND_DISPLAY
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "initialising the wine prefix $WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    fi
}

e2etests=(e2e_fontconv_test e2e_pictconv_test e2e_packconv_test frontend_test)

check() {
    if [ ! -f "$linuxbuild/CMakeCache.txt" ]; then
        cmake -S . -B "$linuxbuild" -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$linuxbuild" -j "$jobs" --target "${e2etests[@]}"
    setupwine
    # One wineserver and one set of wine's background services for the whole
    # run, started here with their output away from ours: services that a
    # tool's wine started would inherit the tool's output pipe and hold it
    # open, and the test reading it would wait for them to leave.
    wineserver -p60 </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    export CONV_TOOL_RUNNER=wine
    export CONV_FONTCONV_PATH="$winbuild/tools/fontconv/fontconv.exe"
    export CONV_PICTCONV_PATH="$winbuild/tools/pictconv/pictconv.exe"
    export CONV_PACKCONV_PATH="$winbuild/tools/packconv/packconv.exe"
    local failed=0 t
    for t in "${e2etests[@]}"; do
        echo "== $t (wine)"
        "$linuxbuild/tests/$t" --gtest_brief=1 || failed=1
    done
    wineserver -k 2>/dev/null || true
    return $failed
}

case "${1:-build}" in
    deps) installdeps ;;
    build) installdeps; buildlibpng; buildexe ;;
    check) installdeps; buildlibpng; buildexe; check ;;
    *) echo "usage: $0 [deps|build|check]" >&2; exit 2 ;;
esac
