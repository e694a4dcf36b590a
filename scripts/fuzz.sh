#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan, UBSan) and runs each for a
# bounded time on a corpus grown from the format writer's seeds.
#
#   scripts/fuzz.sh [target...]     targets: bitmap array palette convert pngback (default all)
#
# FUZZ_SECONDS  seconds per target (default 60)
# FUZZ_RUNS     stop after this many executions instead (overrides the time)
# FUZZ_BUILD    build tree (default build-fuzz); the corpora grow in
#               $FUZZ_BUILD/corpus/<target>, findings land in $FUZZ_BUILD/findings
# JOBS          build parallelism
#
# A finding fails the run; replay it with $FUZZ_BUILD/fuzz/fuzz<target> <file>
# and add the file to tests/fuzzcases/<target>/ once fixed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(bitmap array palette convert pngback)

flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCONV_BUILD_TESTS=OFF -DCONV_LIBFUZZER=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" --target fuzzseeds $(printf 'fuzz%s ' "${targets[@]}") >/dev/null

"$build/fuzz/fuzzseeds" "$build/seeds" >/dev/null
mkdir -p "$build/findings"

if [ -n "${FUZZ_RUNS:-}" ]; then
    limit=(-runs="$FUZZ_RUNS")
else
    limit=(-max_total_time="$seconds")
fi

status=0
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    regressions=()
    [ -d "$root/tests/fuzzcases/$t" ] && regressions=("$root/tests/fuzzcases/$t")
    echo "fuzz $t: ${limit[*]}"
    # close_fd_mask=2 drops libpng's own error lines; libFuzzer and the
    # sanitizers still report through their saved descriptor.
    if ! "$build/fuzz/fuzz$t" "${limit[@]}" -timeout=10 -max_len=4096 -close_fd_mask=2 \
            -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
            "$corpus" "$build/seeds/$t" "${regressions[@]}" 2>"$build/fuzz-$t.log"; then
        echo "fuzz $t: finding, see $build/fuzz-$t.log and $build/findings/" >&2
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz-$t.log" || true
done
exit $status
