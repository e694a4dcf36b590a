#!/usr/bin/env bash
# GIMP 2.10 as an editor: gimp.sh JOBS PALETTES
# One gimp-console start for all jobs (the procedures and the jobs loaded
# in one batch command: each command has an interpreter of its own), in a profile of its own (under the
# jobs' folder) whose palettes folder holds the exported .gpl files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=$1 pals=$2
dir=$(cd "$(dirname "$jobs")" && pwd)
gimp-console-2.10 --version | head -1 >"$dir/version.txt"
export GIMP2_DIRECTORY=$dir/profile
rm -rf "$GIMP2_DIRECTORY"
mkdir -p "$GIMP2_DIRECTORY"/{palettes,brushes,gradients,patterns}
for set in "$pals"/*/; do
    for f in "$set"*.gpl; do
        cp "$f" "$GIMP2_DIRECTORY/palettes/$(basename "$set")-$(basename "$f")"
    done
done
# Script-Fu strings: the jobs' fields are file names and numbers, with
# nothing to escape but a backslash or a quote, which the sample tree has not.
while IFS=$'\t' read -r png mode action x y w h r g b x1 y1 x2 y2 radius pal set; do
    printf '(catch (gimp-message "editorlab: job failed") (editorlab-job "%s" "%s" "%s" %s %s %s %s %s %s %s %s %s %s %s %s "%s %s"))\n' \
        "$png" "$mode" "$action" "$x" "$y" "$w" "$h" "$r" "$g" "$b" "$x1" "$y1" "$x2" "$y2" "$radius" "$set" "$pal"
done <"$jobs" >"$dir/jobs.scm"
gimp-console-2.10 -i -f --batch-interpreter plug-in-script-fu-eval \
    -b "(begin (load \"$here/gimp.scm\") (load \"$dir/jobs.scm\"))" -b '(gimp-quit 0)' \
    >"$dir/gimp.log" 2>&1 || { tail -20 "$dir/gimp.log" >&2; exit 1; }
