#!/usr/bin/env bash
# Pillow as an editor: pillow.sh JOBS PALETTES
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -c 'import PIL; print("Pillow", PIL.__version__)' >"$(dirname "$1")/version.txt"
/usr/bin/python3 "$here/pillow.py" "$1"
