#!/usr/bin/env bash
# The Windows builds of the five programs, 64-bit and 32-bit, and their test
# runs under wine.
#
#   scripts/windows.sh build [win64|win32]...   the cross compilers, libpng for
#                                               mingw (once), the .exe files
#   scripts/windows.sh check [win64|win32]...   build, then the end-to-end tests
#                                               against the .exe files under wine
#
# Both targets when none is named.  WINBUILD (default build-windows) holds the
# 64-bit build, the libpng source and the wine prefix; ${WINBUILD}32 the
# 32-bit build and its own prefix.  LINUXBUILD (default build-win-linux) holds
# the Linux build of the test programs.  Quiet when everything is in place.
#
# Running the 32-bit programs needs wine32 from Debian's i386 architecture:
# check adds that architecture to dpkg when it is missing, and says so.  A
# kernel that does not run 32-bit x86 code (ia32 emulation off) cannot run
# wine32 at all: there check says so and runs the suite against the 64-bit
# programs only.  Both sets are always checked to be what they should be:
# programs of their architecture needing no DLL beyond Windows's own.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$(pwd)
winbase=$(realpath -m "${WINBUILD:-build-windows}")
linuxbuild=$(realpath -m "${LINUXBUILD:-build-win-linux}")
jobs=${JOBS:-2}
deps="$winbase/deps"

# The settings of one target: its build tree, toolchain, compiler package and
# wine architecture.
target() {
    case "$1" in
        win64) winbuild=$winbase triple=x86_64-w64-mingw32 compiler=g++-mingw-w64-x86-64-win32
               winearch=win64 loader=/usr/lib/wine/wine64 pemagic=020b ;;
        win32) winbuild=${winbase}32 triple=i686-w64-mingw32 compiler=g++-mingw-w64-i686-win32
               winearch=win32 loader=/usr/lib/wine/wine pemagic=010b ;;
        *) echo "unknown target $1 (win64 or win32)" >&2; exit 2 ;;
    esac
    toolchain="$root/cmake/mingw-w64-${triple%%-*}.cmake"
    prefix="$winbuild/deps/prefix"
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

# libpng for the target, built from that source and installed below its
# build tree once; a later run finds $prefix/lib/libpng.a and does nothing.
buildlibpng() {
    [ -f "$prefix/lib/libpng.a" ] && return 0
    echo "building libpng for $triple in $winbuild/deps"
    [ -f "$deps/src/libpng/CMakeLists.txt" ] || fetchlibpng
    local logs="$winbuild/deps" build="$winbuild/deps/libpng-build"
    mkdir -p "$logs"
    cmake -S "$deps/src/libpng" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_ROOT="/usr/$triple" -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" \
        >"$logs/libpng-configure.log" 2>&1 || { cat "$logs/libpng-configure.log" >&2; exit 1; }
    cmake --build "$build" -j "$jobs" >"$logs/libpng-build.log" 2>&1 ||
        { cat "$logs/libpng-build.log" >&2; exit 1; }
    cmake --install "$build" >/dev/null
}

buildexe() {
    if [ ! -f "$winbuild/CMakeCache.txt" ]; then
        cmake -S . -B "$winbuild" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_PREFIX_PATH="$prefix" -DCONV_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$winbuild" -j "$jobs" --target fontconv pictconv packconv palconv pngback
}

# Whether this machine runs 32-bit x86 Linux programs, as wine32 is one: a
# 93-byte static i386 program that only exits 0.
runs32bit() {
    local probe="$deps/probe-i386"
    mkdir -p "$deps"
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
    chmod +x "$probe"
    "$probe" 2>/dev/null
}

# wine (the 64-bit loader is run by its path, as /usr/bin/wine prefers the
# 32-bit one once wine32 is there), and for the 32-bit programs wine32 from
# the i386 architecture, which dpkg is told about here when it does not know
# it yet.  Fails when the programs of the target cannot be run here.
installwine() {
    local packages=(wine wine64)
    if [ "$1" = win32 ]; then
        if ! runs32bit; then
            echo "not running the 32-bit programs: this kernel does not run 32-bit x86 code (ia32 emulation is off), which wine32 needs"
            return 1
        fi
        packages+=(wine32:i386)
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            if [ "$(id -u)" -ne 0 ]; then
                echo "wine32 needs the i386 architecture: as root, run 'dpkg --add-architecture i386'" >&2
                exit 1
            fi
            echo "adding the i386 architecture to dpkg (dpkg --add-architecture i386) to install wine32:i386"
            . scripts/packagelock.sh
            waitforpackagelock
            dpkg --add-architecture i386
        fi
    fi
    bash scripts/deps.sh "${packages[@]}"
}

# The target's programs are Windows programs of its architecture that need
# no DLL beyond those of Windows itself: libpng, zlib and the C and C++
# runtimes are linked in.
checkexe() {
    local status=0 exe header dll
    for exe in "$winbuild"/tools/{fontconv,pictconv,packconv,palconv,pngback}/*.exe; do
        header=$("$triple-objdump" -p "$exe")
        grep -q "^Magic[[:space:]]*$pemagic" <<<"$header" ||
            { echo "$exe: not a $winearch program" >&2; status=1; }
        for dll in $(awk '/DLL Name:/ { print $3 }' <<<"$header"); do
            case "${dll,,}" in
                kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|shell32.dll|ntdll.dll) ;;
                *) echo "$exe: needs $dll" >&2; status=1 ;;
            esac
        done
    done
    [ $status -eq 0 ] && echo "== $winearch programs: $winearch executables needing only Windows's own DLLs"
    return $status
}

# A wine prefix of the target's own, made once, headless and without the mono
# and gecko installers that a first start would offer.  What wine itself
# says (its server, its background services, the prefix's set-up) goes to
# $winelog, apart from the tools' output, and is shown when a suite fails.
setupwine() {
    export WINEPREFIX="$winbuild/wineprefix" WINEARCH=$winearch WINELOADER=$loader
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    winelog="$winbuild/wine.log"
    : >"$winelog"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "initialising the $winearch wine prefix $WINEPREFIX"
        "$loader" wineboot -i </dev/null >>"$winelog" 2>&1 || true
        wineserver -w
    fi
}

# What wine wrote to its log after byte $1: the lines, indented, or a line
# saying there were none.
winesaid() {
    local said
    said=$(tail -c +"$(($1 + 1))" "$winelog")
    if [ -n "$said" ]; then
        echo "   wine's own messages ($winelog):"
        sed 's/^/     /' <<<"$said"
    else
        echo "   wine's own messages: none ($winelog)"
    fi
}

e2etests=(e2e_fontconv_test e2e_pictconv_test e2e_packconv_test e2e_palettes_test e2e_jobs_test frontend_test outputsafety_test
          pngback_test pngbackplace_test)

buildtests() {
    if [ ! -f "$linuxbuild/CMakeCache.txt" ]; then
        cmake -S . -B "$linuxbuild" -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$linuxbuild" -j "$jobs" --target "${e2etests[@]}"
}

# The suite against the target's .exe files; fails when any test does.
runtests() {
    setupwine
    # One wineserver and one set of wine's background services for the whole
    # run, started here with their output away from ours: services that a
    # tool's wine started would inherit the tool's output pipe and hold it
    # open, and the test reading it would wait for them to leave.  Their
    # messages go to $winelog.
    wineserver -p60 </dev/null >>"$winelog" 2>&1
    "$loader" cmd /c exit </dev/null >>"$winelog" 2>&1
    export CONV_TOOL_RUNNER=$loader
    export CONV_FONTCONV_PATH="$winbuild/tools/fontconv/fontconv.exe"
    export CONV_PICTCONV_PATH="$winbuild/tools/pictconv/pictconv.exe"
    export CONV_PACKCONV_PATH="$winbuild/tools/packconv/packconv.exe"
    export CONV_PALCONV_PATH="$winbuild/tools/palconv/palconv.exe"
    export CONV_PNGBACK_PATH="$winbuild/tools/pngback/pngback.exe"
    # Each suite with one encoding job and with four, as on Linux.  A suite
    # that fails runs once more: wine now and then ends a program run at
    # random with nothing done (seen once in some thousands of runs, a tool
    # that printed nothing and wrote nothing, never again on the same
    # case).  A failure that comes back fails the check; one that does not
    # is named at the end, with the first run's output above it.  After a
    # failed run, what wine said meanwhile is printed, and said again with
    # the warning, so that a run wine ended shows what ended it.
    local failed=0 t n start said
    local once=() oncesaid=()
    for t in "${e2etests[@]}"; do
        for n in 1 4; do
            echo "== $t ($1 under wine, $n jobs)"
            start=$(stat -c %s "$winelog")
            NOLVARCONV_JOBS=$n "$linuxbuild/tests/$t" --gtest_brief=1 && continue
            said=$(winesaid "$start")
            echo "$said"
            echo "== $t ($1 under wine, $n jobs), again after a failure"
            start=$(stat -c %s "$winelog")
            if NOLVARCONV_JOBS=$n "$linuxbuild/tests/$t" --gtest_brief=1; then
                once+=("$t ($1, $n jobs)")
                oncesaid+=("$said")
            else
                winesaid "$start"
                failed=1
            fi
        done
    done
    wineserver -k >>"$winelog" 2>&1 || true
    local i
    for i in "${!once[@]}"; do
        echo "warning: ${once[$i]} failed once under wine and passed when run again"
        echo "${oncesaid[$i]}"
    done
    return $failed
}

mode=${1:-build}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(win64 win32)

packages=(dpkg-dev libz-mingw-w64-dev)
for t in "${targets[@]}"; do target "$t"; packages+=("$compiler"); done

case "$mode" in
    build|check) ;;
    *) echo "usage: $0 [build|check] [win64|win32]..." >&2; exit 2 ;;
esac
bash scripts/deps.sh "${packages[@]}"
for t in "${targets[@]}"; do
    target "$t"
    buildlibpng
    buildexe
done
[ "$mode" = check ] || exit 0

failed=0
runnable=()
for t in "${targets[@]}"; do
    target "$t"
    checkexe || failed=1
    if installwine "$t"; then runnable+=("$t"); fi
done
buildtests
for t in "${runnable[@]}"; do
    target "$t"
    runtests "$t" || failed=1
done
exit $failed
