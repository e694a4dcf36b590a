#!/usr/bin/env bash
# The palette pictures (palconv's .png) opened and exported untouched by
# GIMP 2.10, then read back by palconv check: how many a palette folder
# still takes.
#   gimppalettes.sh BUILD OUT      writes OUT/gimp-palettes/ and its result.txt
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2/gimp-palettes
rm -rf "$out"
mkdir -p "$out/profile"
"$build/tools/palconv/palconv" export "$out/pals" --set lushday --set Shell --format png >/dev/null
rm -f "$out"/pals/*.png  # the sets' pictures; only the palettes are measured
export GIMP2_DIRECTORY=$out/profile
for f in "$out"/pals/*/*.png; do
    printf '(let* ((i (car (gimp-file-load RUN-NONINTERACTIVE "%s" "%s")))) (file-png-save-defaults RUN-NONINTERACTIVE i (car (gimp-image-get-active-drawable i)) "%s" "%s") (gimp-image-delete i))\n' \
        "$f" "$f" "$f" "$f"
done >"$out/jobs.scm"
gimp-console-2.10 -i -f --batch-interpreter plug-in-script-fu-eval \
    -b "(load \"$out/jobs.scm\")" -b '(gimp-quit 0)' >"$out/gimp.log" 2>&1
total=$(find "$out/pals" -name '*.png' | wc -l)
"$build/tools/palconv/palconv" check "$out/pals" --set lushday >"$out/check-lushday.txt" 2>&1 || true
"$build/tools/palconv/palconv" check "$out/pals" --set Shell >"$out/check-Shell.txt" 2>&1 || true
# a problem's line begins with the file's path; a good palette's is indented
refused=$(cat "$out"/check-*.txt | grep -c '^[^ ].*\.png: ' || true)
echo "GIMP 2.10, palette pictures of lushday and Shell opened and exported untouched: $refused of $total refused by palconv check" >"$out/result.txt"
cat "$out/result.txt"
