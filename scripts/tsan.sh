#!/usr/bin/env bash
# Builds the tools and the tests that run them with ThreadSanitizer in their
# own tree, and runs the end-to-end, tree-change and pngback tests with four
# jobs.  Each tool writes any report to a file of its own (log_path), so
# that a report fails the run even where a test throws the tool's standard
# error away.
#
# TSAN_BUILD  build tree (default build-tsan)
# JOBS        build parallelism
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TSAN_BUILD:-$root/build-tsan}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
tests=(e2e_fontconv_test e2e_pictconv_test e2e_packconv_test e2e_palettes_test e2e_jobs_test treechange_test pngback_test pngbackplace_test)

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
        -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCONV_BUILD_FUZZ=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "${tests[@]}"

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan"
export NOLVARCONV_JOBS=4
failed=0
for t in "${tests[@]}"; do
    echo "== $t (ThreadSanitizer, $NOLVARCONV_JOBS jobs)"
    "$build/tests/$t" --gtest_brief=1 || failed=1
done
if compgen -G "$reports/tsan*" >/dev/null; then
    echo "ThreadSanitizer reports:"
    cat "$reports"/tsan*
    failed=1
fi
exit $failed
