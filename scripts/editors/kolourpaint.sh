#!/usr/bin/env bash
# KolourPaint as an editor, under Xvfb: kolourpaint.sh JOBS PALETTES
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$(dirname "$1")" && pwd)
dpkg-query -W -f='KolourPaint ${Version}\n' kolourpaint >"$dir/version.txt"
exec bash "$here/xvfb.sh" "$dir" /usr/bin/python3 "$here/gui.py" kolourpaint "$1"
