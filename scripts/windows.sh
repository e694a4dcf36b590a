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

# libpng for mingw, from the source of Debian's libpng1.6, built and installed
# below $deps once; a later run finds $prefix/lib/libpng.a and does nothing.
buildlibpng() {
    [ -f "$prefix/lib/libpng.a" ] && return 0
    echo "building libpng for mingw in $deps"
    mkdir -p "$deps/src"
    local sources=/etc/apt/sources.list.d/debian-src.sources
    if ! apt-get source --print-uris -qq libpng1.6 >/dev/null 2>&1; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "no deb-src entry for libpng1.6 and not root: add one for bookworm main" >&2
            exit 1
        fi
        # The source entries mirror the machine's own binary ones, so the
        # sources come from wherever its packages come from.
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$sources"
        else
            cat >"$sources" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
        fi
        apt-get update -qq
    fi
    (cd "$deps/src" && rm -rf libpng1.6-* && apt-get source -qq libpng1.6 >/dev/null 2>&1)
    local src
    src=$(find "$deps/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
    [ -n "$src" ] || { echo "apt-get source libpng1.6 failed" >&2; exit 1; }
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
