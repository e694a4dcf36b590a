#!/usr/bin/env bash
# Krita 5.1 as an editor: krita.sh JOBS PALETTES
# kritarunner runs on Qt's offscreen platform (no display needed), in a
# home folder of its own under the jobs' folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$(dirname "$1")" && pwd)
dpkg-query -W -f='Krita ${Version}\n' krita >"$dir/version.txt"
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share
rm -rf "$HOME"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
QT_QPA_PLATFORM=offscreen PYTHONPATH=$here kritarunner -s kritajobs -f __main__ "$dir/jobs.tsv" >"$dir/krita.log" 2>&1 ||
    { tail -20 "$dir/krita.log" >&2; exit 1; }
