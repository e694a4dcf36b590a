#!/usr/bin/env bash
# Krita 5.1 as an editor: krita.sh JOBS PALETTES
# kritarunner needs a display: it runs under xvfb-run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$(dirname "$1")" && pwd)
dpkg-query -W -f='Krita ${Version}\n' krita >"$dir/version.txt"
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share
rm -rf "$HOME"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
PYTHONPATH=$here xvfb-run -a kritarunner -s krita -f __main__ "$dir/jobs.tsv" >"$dir/krita.log" 2>&1 ||
    { tail -20 "$dir/krita.log" >&2; exit 1; }
