#!/usr/bin/env bash
# mtPaint as an editor, under Xvfb: mtpaint.sh JOBS PALETTES
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "$(dirname "$1")" && pwd)
dpkg-query -W -f='mtPaint ${Version}\n' mtpaint >"$dir/version.txt"
exec bash "$here/xvfb.sh" "$dir" /usr/bin/python3 "$here/gui.py" mtpaint "$1"
