#!/usr/bin/env bash
# GrafX2 as an editor, under Xvfb: grafx2.sh JOBS PALETTES
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$(dirname "$1")" && pwd)
dpkg-query -W -f='GrafX2 ${Version}\n' grafx2 >"$dir/version.txt"
exec bash "$here/xvfb.sh" "$dir" /usr/bin/python3 "$here/gui.py" grafx2 "$1"
