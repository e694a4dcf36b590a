#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer in
# their own tree and runs them through ctest.  Leak checking is on and any
# finding stops the program that made it, so it fails the run.
#
# SAN_BUILD  build tree (default build-asan)
# JOBS       build and test parallelism
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${SAN_BUILD:-$root/build-asan}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# -O1 keeps the sanitized tests quick without hiding the findings.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
        -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCONV_SANITIZE=ON >/dev/null
fi
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=exitcode=23
cd "$build"
ctest --output-on-failure -j "$jobs"
