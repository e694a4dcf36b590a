#!/usr/bin/env bash
# Runs a command on an Xvfb server of its own, in a home folder of its own
# (so the editors' settings start as installed), and stops the server after.
#   xvfb.sh DIR COMMAND...      DIR: where the home folder and the log go
set -euo pipefail
dir=$1
shift
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_RUNTIME_DIR=$dir/home/run
rm -rf "$HOME"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' "$@" >"$dir/gui.log" 2>&1 ||
    { tail -20 "$dir/gui.log" >&2; exit 1; }
