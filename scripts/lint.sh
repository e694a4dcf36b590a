#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over common/ and tools/;
# any finding fails the run.
#
# LINT_BUILD  build tree holding compile_commands.json (default build-lint)
# JOBS        parallel clang-tidy runs
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${LINT_BUILD:-$root/build-lint}")
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if [ ! -f "$build/compile_commands.json" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
log=$build/lint.log
run-clang-tidy -quiet -j "$jobs" -p "$build" "$root/(common|tools)/" >"$log" 2>&1 || true
if grep -Eq '(warning|error): ' "$log"; then
    grep -E '(warning|error): ' "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u
    echo "lint: findings above (full output in $log)" >&2
    exit 1
fi
echo "lint: clean"
