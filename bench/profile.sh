#!/usr/bin/env bash
# Counts instructions (callgrind) of the three tools converting a small
# corpus and of the floor encoding the same bitmaps, and lists where each
# tool's instructions go.  Instruction counts stay put on a busy machine,
# unlike times.
#   bench/profile.sh [build dir] [scale] [output dir]
set -euo pipefail
build=${1:-build-bench}
scale=${2:-0.01}
out=${3:-$build/bench/profile}
bin=$build/bench
mkdir -p "$out"
"$bin/benchrun" --write "$scale" --work "$out/corpus" >/dev/null

count() { grep -E '^summary:|^totals:' "$1" | head -1 | awk '{print $2}'; }

run() {   # name, then the command
    local name=$1; shift
    valgrind --tool=callgrind --callgrind-out-file="$out/$name.cg" "$@" >/dev/null 2>"$out/$name.log"
}

run fontconv "$build/tools/fontconv/fontconv" "$out/corpus/fonts" n
run pictconv "$build/tools/pictconv/pictconv" "$out/corpus/pictures" lushday n
run packconv "$build/tools/packconv/packconv" "$out/corpus/packs" lushday n
run floor --toggle-collect='*encodeall*' "$bin/benchfloor" "$scale"

tools=0
for t in fontconv pictconv packconv; do
    n=$(count "$out/$t.cg")
    tools=$((tools + n))
    echo "$t: $n instructions"
done
floor=$(count "$out/floor.cg")
echo "tools: $tools instructions, floor: $floor, ratio $(awk -v a="$tools" -v b="$floor" 'BEGIN{printf "%.4f", a/b}')"
for t in fontconv pictconv packconv; do
    echo
    echo "== $t: functions by own instructions"
    callgrind_annotate "$out/$t.cg" 2>/dev/null | sed -n '/file:function/,$p' | sed -n '3,22p'
done
