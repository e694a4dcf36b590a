#!/usr/bin/env bash
# Line and branch coverage of common/ and tools/ from the whole test suite,
# the fault-injection test included: a build instrumented with --coverage in
# COVERAGE_BUILD (default build-coverage), every ctest test run there, then
# gcovr's summary.  The per-file tables go to $COVERAGE_BUILD/coverage*.txt.
# tools/mksamples, the demo's sample maker, is no part of the tools and is
# left out.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${COVERAGE_BUILD:-$root/build-coverage}")
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g --coverage" \
        -DCMAKE_C_FLAGS_DEBUG="-O0 -g --coverage" -DCMAKE_EXE_LINKER_FLAGS=--coverage \
        -DCONV_FAULT_TESTS=ON -DCONV_FAULT_SWEEP=ON >/dev/null
fi
cmake --build "$build" -j "$jobs"
find "$build" -name '*.gcda' -delete
(cd "$build" && ctest -j "$jobs" --output-on-failure >"$build/ctest.log" 2>&1) ||
    { tail -n 40 "$build/ctest.log"; echo "coverage: a test failed" >&2; exit 1; }

# Branches the compiler adds for exceptions are left out: they are not
# decisions of the code.
filters=(--root "$root" --filter "$root/common/" --filter "$root/tools/" --exclude "$root/tools/mksamples/"
         --exclude-throw-branches
         --exclude-unreachable-branches)
gcovr "${filters[@]}" --object-directory "$build" --branches --txt "$build/coverage-branches.txt" >/dev/null
gcovr "${filters[@]}" --object-directory "$build" --txt "$build/coverage.txt" >/dev/null
echo "lines:    $(tail -n 2 "$build/coverage.txt" | grep TOTAL)"
echo "branches: $(tail -n 2 "$build/coverage-branches.txt" | grep TOTAL)"
echo "per file: $build/coverage.txt, $build/coverage-branches.txt"
