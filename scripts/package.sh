#!/usr/bin/env bash
# The release artefacts and their checks.
#
#   scripts/package.sh build   the Debian package of the Linux programs and
#                              the zip of the 32-bit Windows programs, both
#                              made by CPack into PKGBUILD
#   scripts/package.sh check   build, then check them: the .deb unpacked into
#                              a scratch root runs each program over a small
#                              tree and carries the licence in its copyright
#                              file, make install into a prefix puts exactly
#                              the programs, manual pages (naming each other,
#                              listing what --help lists) and documents there,
#                              lintian finds no error in the .deb, and the zip
#                              holds exactly its seven files
#   scripts/package.sh deb     the Debian package alone
#   scripts/package.sh check-deb   the Debian package alone, checked as
#                              check does (no Windows build, no zip)
#
# PKGBUILD (default build-pkg) is the Release tree the package is made from;
# WINBUILD (default build-windows) is handed to scripts/windows.sh, whose
# 32-bit tree ${WINBUILD}32 the zip is made from.
set -euo pipefail
export LC_ALL=C

cd "$(dirname "$0")/.."
root=$(pwd)
pkgbuild=$(realpath -m "${PKGBUILD:-build-pkg}")
winbase=$(realpath -m "${WINBUILD:-build-windows}")
jobs=${JOBS:-2}
version=1.0
zipname=nolvarconv-$version-win32

builddeb() {
    bash scripts/deps.sh dpkg-dev
    if [ ! -f "$pkgbuild/CMakeCache.txt" ]; then
        # Debian's own compiler and linker flags, hardening included.
        local cppflags cflags cxxflags ldflags
        export DEB_BUILD_MAINT_OPTIONS=hardening=+all
        cppflags=$(dpkg-buildflags --get CPPFLAGS)
        cflags=$(dpkg-buildflags --get CFLAGS)
        cxxflags=$(dpkg-buildflags --get CXXFLAGS)
        ldflags=$(dpkg-buildflags --get LDFLAGS)
        cmake -S . -B "$pkgbuild" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
            -DCONV_BUILD_TESTS=OFF -DCONV_BUILD_FUZZ=OFF \
            -DCMAKE_C_FLAGS="$cppflags $cflags" -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
            -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
    fi
    cmake --build "$pkgbuild" -j "$jobs" --target fontconv pictconv packconv palconv pngback mksamples
    (cd "$pkgbuild" && cpack -G DEB >cpack-deb.log 2>&1) || { cat "$pkgbuild/cpack-deb.log" >&2; exit 1; }
    deb=$(ls "$pkgbuild"/nolvarconv_"$version"_*.deb)
    echo "Debian package: $deb"
}

buildzip() {
    WINBUILD="$winbase" JOBS="$jobs" bash scripts/windows.sh build win32
    cpack -G ZIP --config "${winbase}32/CPackConfig.cmake" -B "$pkgbuild" >"$pkgbuild/cpack-zip.log" 2>&1 ||
        { cat "$pkgbuild/cpack-zip.log" >&2; exit 1; }
    zip="$pkgbuild/$zipname.zip"
    echo "Windows zip: $zip"
}

# The README and the files of docs/ as they are installed: compressed when
# over 4 KiB, as Debian keeps documents.
documents() {
    local f
    for f in README.md docs/*.md; do
        if [ "$(stat -c %s "$f")" -gt 4096 ]; then echo "$f.gz"; else echo "$f"; fi
    done
}

passed=0
failed=0
result() {
    if [ "$1" -eq 0 ]; then
        echo "ok: $2"
        passed=$((passed + 1))
    else
        echo "FAILED: $2"
        failed=$((failed + 1))
    fi
}

# The text of the Expat licence paragraph of a Debian copyright file, as
# plain lines; and the licence's text in LICENSE, below its copyright line.
licencetext() {
    awk '/^License: Expat$/ { on = 1; next }
         on && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
         on { exit }' "$1"
}
licensebody() {
    sed '1,/^Copyright (c) /d' LICENSE | sed '1{/^$/d}'
}

# The programs as the .deb installs them, run from a scratch root over a
# sample tree, must write what the programs of the build tree write, and
# every PNG must be whole; the package must bring its manual pages and
# documents and depend on the libpng package.
checkdeb() {
    local scratch="$pkgbuild/check-deb" status=0
    rm -rf "$scratch"
    mkdir -p "$scratch/root"
    dpkg -x "$deb" "$scratch/root"
    local f
    for f in usr/bin/fontconv usr/bin/pictconv usr/bin/packconv usr/bin/palconv usr/bin/pngback \
             usr/share/man/man1/fontconv.1.gz usr/share/man/man1/pictconv.1.gz usr/share/man/man1/packconv.1.gz \
             usr/share/man/man1/palconv.1.gz usr/share/man/man1/pngback.1.gz \
             usr/share/doc/nolvarconv/copyright usr/share/doc/nolvarconv/changelog.gz \
             $(documents | sed 's|^|usr/share/doc/nolvarconv/|'); do
        [ -f "$scratch/root/$f" ] || { echo "  $f is missing from the package"; status=1; }
    done
    # zlib comes through libpng's package: the programs call no zlib function.
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for f in libpng16-16 libc6; do
        [[ "$depends" == *"$f "* || "$depends" == *"$f" ]] || { echo "  Depends lacks $f: $depends"; status=1; }
    done
    result $status "the package holds the programs, manual pages and documents and depends on $depends"

    # The copyright file in Debian's machine-readable form, every file under
    # the licence of LICENSE: its holder and its text.
    local copyright="$scratch/root/usr/share/doc/nolvarconv/copyright" holder
    status=0
    holder=$(sed -n 's/^Copyright (c) //p' LICENSE)
    if [ ! -f "$copyright" ] || [ -z "$holder" ]; then
        echo "  no copyright file in the package, or no copyright line in LICENSE"; status=1
    elif [ "$(head -n 1 "$copyright")" != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
         ! grep -qx 'Files: \*' "$copyright" || ! grep -qxF "Copyright: $holder" "$copyright"; then
        echo "  the copyright file lacks the format line, Files: * or Copyright: $holder"; status=1
    elif ! diff <(licencetext "$copyright") <(licensebody) >"$scratch/licence.diff"; then
        echo "  the copyright file's Expat text is not that of LICENSE:"; sed 's/^/    /' "$scratch/licence.diff"
        status=1
    fi
    result $status "the package's copyright file puts every file under the MIT licence of LICENSE"

    "$pkgbuild/tools/mksamples/mksamples" "$scratch/tree" >/dev/null
    local tool args
    for tool in fontconv pictconv packconv; do
        case $tool in
            fontconv) args=(tree n r) ;;
            *) args=(tree lushday y r) ;;
        esac
        status=0
        rm -rf "$scratch/installed" "$scratch/built"
        mkdir "$scratch/installed" "$scratch/built"
        cp -r "$scratch/tree" "$scratch/installed/tree"
        cp -r "$scratch/tree" "$scratch/built/tree"
        (cd "$scratch/installed" && "$scratch/root/usr/bin/$tool" "${args[@]}") >"$scratch/$tool.out" 2>&1 || status=1
        (cd "$scratch/built" && "$pkgbuild/tools/$tool/$tool" "${args[@]}") >"$scratch/$tool.built.out" 2>&1 || status=1
        local written pngs
        written=$(grep -c '^attempting to write' "$scratch/$tool.out" || true)
        pngs=$(find "$scratch/installed" -name '*.png' | wc -l)
        if [ "$written" -eq 0 ] || [ "$written" -ne "$pngs" ]; then
            echo "  $tool: $written PNG files announced, $pngs written"; status=1
        fi
        if grep -q '^unable' "$scratch/$tool.out" || [ "$(tail -n 2 "$scratch/$tool.out" | head -n 1)" != "process complete, press any key to exit" ]; then
            echo "  $tool: unexpected console text:"; sed 's/^/    /' "$scratch/$tool.out"; status=1
        fi
        cmp -s "$scratch/$tool.out" "$scratch/$tool.built.out" || { echo "  $tool: console text differs from the build's"; status=1; }
        diff -r "$scratch/installed" "$scratch/built" >/dev/null || { echo "  $tool: files differ from the build's"; status=1; }
        if [ "$pngs" -gt 0 ] && ! find "$scratch/installed" -name '*.png' -exec pngcheck -q {} + >"$scratch/$tool.pngcheck" 2>&1; then
            echo "  $tool: pngcheck:"; sed 's/^/    /' "$scratch/$tool.pngcheck"; status=1
        fi
        result $status "the installed $tool converts a sample tree ($pngs PNG files) as the built one does"
    done

    # palconv: the installed one exports what the built one does.
    status=0
    rm -rf "$scratch/installed" "$scratch/built"
    "$scratch/root/usr/bin/palconv" export "$scratch/installed" --set lushday >/dev/null 2>&1 || status=1
    "$pkgbuild/tools/palconv/palconv" export "$scratch/built" --set lushday >/dev/null 2>&1 || status=1
    diff -r "$scratch/installed" "$scratch/built" >/dev/null || { echo "  palconv: files differ from the build's"; status=1; }
    result $status "the installed palconv exports the palettes of a set as the built one does"

    # pngback: the installed one puts the PNGs of the converted sample tree
    # back, finds nothing changed and writes nothing.
    status=0
    rm -rf "$scratch/back"
    cp -r "$scratch/tree" "$scratch/back"
    (cd "$scratch/back" && "$scratch/root/usr/bin/pictconv" . lushday n r && "$scratch/root/usr/bin/packconv" . lushday n r &&
        "$scratch/root/usr/bin/fontconv" . n r) >/dev/null 2>&1 || status=1
    local before after
    before=$(cd "$scratch/back" && find . -type f -exec sha256sum {} + | sort)
    (cd "$scratch/back" && "$scratch/root/usr/bin/pngback" -r --set lushday .) >"$scratch/pngback.out" 2>&1 || status=1
    after=$(cd "$scratch/back" && find . -type f -exec sha256sum {} + | sort)
    [ "$before" = "$after" ] || { echo "  pngback: files changed"; status=1; }
    if grep -v ': unchanged$' "$scratch/pngback.out" | grep -qv '^0 files written, [0-9]* unchanged, 0 failed$'; then
        echo "  pngback: unexpected console text:"; sed 's/^/    /' "$scratch/pngback.out"; status=1
    fi
    result $status "the installed pngback finds the converted sample tree unchanged and writes nothing"
}

# make install into a scratch prefix, from the package's build tree (the
# five programs built, as after make demo, nothing else): exactly the five
# programs, their manual pages and the documents.  Every installed page
# names the other four programs under SEE ALSO, and the --help of palconv
# and pngback lists every option their page's OPTIONS section lists.
checkinstall() {
    local scratch="$pkgbuild/check-install" status=0
    rm -rf "$scratch"
    local prefix="$scratch/prefix"
    if ! make --no-print-directory install BUILD="$pkgbuild" PREFIX="$prefix" JOBS="$jobs" >"$scratch.log" 2>&1; then
        echo "  make install failed:"; sed 's/^/    /' "$scratch.log"; status=1
    fi
    local programs=(fontconv pictconv packconv palconv pngback) expected actual p
    expected=$(for p in "${programs[@]}"; do echo "bin/$p"; echo "share/man/man1/$p.1.gz"; done
               printf '%s\n' share/doc/nolvarconv/copyright share/doc/nolvarconv/changelog.gz
               documents | sed 's|^|share/doc/nolvarconv/|')
    actual=$(cd "$prefix" 2>/dev/null && find . -type f | sed 's|^\./||')
    if [ "$(sort <<<"$actual")" != "$(sort <<<"$expected")" ]; then
        echo "  the prefix holds:"; sort <<<"$actual" | sed 's/^/    /'; status=1
    fi
    result $status "make install PREFIX=... puts the five programs, their manual pages and the documents there"

    status=0
    local other seealso
    for p in "${programs[@]}"; do
        [ -f "$prefix/share/man/man1/$p.1.gz" ] || continue
        seealso=$(zcat "$prefix/share/man/man1/$p.1.gz" | sed -n '/^\.SH SEE ALSO/,/^\.SH/p')
        for other in "${programs[@]}"; do
            [ "$other" = "$p" ] && continue
            grep -q "^\.BR $other (1)" <<<"$seealso" || { echo "  $p.1: SEE ALSO lacks $other(1)"; status=1; }
        done
    done
    result $status "every installed manual page names the other four programs under SEE ALSO"

    status=0
    local options option help
    for p in palconv pngback; do
        [ -x "$prefix/bin/$p" ] || continue
        help=$("$prefix/bin/$p" --help)
        # The options of the page's OPTIONS section: the words of its .TP
        # heads that begin with a dash ("\-n", "\-\-dry\-run").
        options=$(zcat "$prefix/share/man/man1/$p.1.gz" | sed -n '/^\.SH OPTIONS/,/^\.SH/p' |
                  awk '/^\.TP/ { getline; print }' | sed 's/\\-/-/g' | grep -oE -- '(^|[ "])--?[a-z][a-z-]*' |
                  tr -d ' "' | sort -u)
        [ -n "$options" ] || { echo "  $p.1: no options found in its OPTIONS section"; status=1; }
        for option in $options; do
            grep -qE -- "(^|[ ,])$option([ ,=]|\\[|\$)" <<<"$help" || { echo "  $p --help lacks $option"; status=1; }
        done
    done
    result $status "palconv --help and pngback --help list every option their manual pages list"

    # make uninstall takes away all the install made: the scratch prefix
    # did not stand before, so nothing of it may be left; a file of the
    # user's own in a folder the install made keeps that folder.
    status=0
    if ! make --no-print-directory uninstall BUILD="$pkgbuild" >"$scratch.log" 2>&1; then
        echo "  make uninstall failed:"; sed 's/^/    /' "$scratch.log"; status=1
    fi
    if [ -e "$prefix" ]; then
        echo "  left behind:"; (cd "$prefix" && find . | sed 's/^/    /'); status=1
    fi
    make --no-print-directory install BUILD="$pkgbuild" PREFIX="$prefix" JOBS="$jobs" >"$scratch.log" 2>&1 || status=1
    echo mine >"$prefix/bin/mine"
    make --no-print-directory uninstall BUILD="$pkgbuild" >"$scratch.log" 2>&1 || status=1
    actual=$(cd "$prefix" 2>/dev/null && find . | sort | tr '\n' ' ')
    [ "$actual" = ". ./bin ./bin/mine " ] || { echo "  after uninstall beside a file of the user's: $actual"; status=1; }
    result $status "make uninstall removes all that make install put there, and nothing else"
}

checklintian() {
    bash scripts/deps.sh lintian
    local status=0
    # Errors fail; warnings and notes are shown.
    lintian --fail-on error --tag-display-limit 0 "$deb" >"$pkgbuild/lintian.log" 2>&1 || status=1
    sed 's/^/  /' "$pkgbuild/lintian.log"
    result $status "lintian finds no error in $(basename "$deb")"
}

# The zip holds the five 32-bit programs, the README and the licence with
# CR LF line ends, in one folder, and nothing else.
checkzip() {
    local scratch="$pkgbuild/check-zip" status=0
    rm -rf "$scratch"
    mkdir -p "$scratch"
    local expected actual
    expected=$(printf '%s\n' "$zipname/LICENSE.txt" "$zipname/README.txt" \
        "$zipname/fontconv.exe" "$zipname/packconv.exe" "$zipname/palconv.exe" "$zipname/pictconv.exe" \
        "$zipname/pngback.exe")
    actual=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
    if [ "$actual" != "$expected" ]; then
        echo "  the zip holds:"; echo "$actual" | sed 's/^/    /'; status=1
    fi
    (cd "$scratch" && cmake -E tar xf "$zip")
    local source txt doc
    # README.txt is the README and then the topic files of docs/, in the
    # order cmake/packaging.cmake names them, a blank line between.
    cp README.md "$scratch/README.md"
    for doc in $(sed -n 's/^set(CONV_DOCS \(.*\))$/\1/p' cmake/packaging.cmake); do
        { echo; cat "docs/$doc.md"; } >>"$scratch/README.md"
    done
    for source in "$scratch/README.md" LICENSE; do
        txt="$scratch/$zipname/$(basename "${source%.md}").txt"
        [ -f "$txt" ] || continue
        # Every line ends in CR LF, and the text is the source's.
        if [ "$(grep -c $'\r$' "$txt")" -ne "$(wc -l <"$txt")" ] ||
           ! cmp -s <(tr -d '\r' <"$txt") "$source"; then
            echo "  $(basename "$txt") is not $source with CR LF line ends"; status=1
        fi
    done
    local exe offset machine
    for exe in fontconv pictconv packconv palconv pngback; do
        f="$scratch/$zipname/$exe.exe"
        [ -f "$f" ] || continue
        # The PE header's machine field: 0x014c for 32-bit x86.
        offset=$(od -An -tu4 -j 60 -N 4 "$f" | tr -d ' ')
        machine=$(od -An -tx2 -j $((offset + 4)) -N 2 "$f" | tr -d ' ')
        [ "$machine" = 014c ] || { echo "  $exe.exe is not a 32-bit x86 program (machine $machine)"; status=1; }
    done
    result $status "$(basename "$zip") holds exactly the five 32-bit programs, README.txt and LICENSE.txt with CR LF line ends"
}

case "${1:-build}" in
    build) builddeb; buildzip ;;
    deb) builddeb ;;
    check-deb)
        builddeb
        checkdeb; checkinstall; checklintian
        echo "$passed passed, $failed failed"
        [ "$failed" -eq 0 ] ;;
    check)
        builddeb; buildzip
        checkdeb; checkinstall; checklintian; checkzip
        echo "$passed passed, $failed failed"
        [ "$failed" -eq 0 ] ;;
    *) echo "usage: $0 [build|check|deb|check-deb]" >&2; exit 2 ;;
esac
