#!/usr/bin/env bash
# ImageMagick's convert as an editor: imagemagick.sh JOBS PALETTES
# Modes: default (convert picks the PNG kind), png8 (PNG8:), png24 (PNG24:),
# png32 (PNG32:), flatten (-background white -flatten PNG24:, the usual
# recipe for "no alpha").  Blocks are drawn without antialiasing, the brush
# as an antialiased line, an erase makes a block's alpha 0.
set -euo pipefail
convert=/usr/bin/convert  # the system's own, whatever PATH puts first
[ -x "$convert" ] || convert=convert
"$convert" -version | head -1 | sed 's/^Version: //' >"$(dirname "$1")/version.txt"
while IFS=$'\t' read -r png mode action x y w h r g b x1 y1 x2 y2 radius _pal _set; do
    x2r=$((x + w - 1)) y2r=$((y + h - 1))
    case $action in
    untouched) paint=() ;;
    block-*) paint=(+antialias -fill "rgb($r,$g,$b)" -draw "rectangle $x,$y $x2r,$y2r" -antialias) ;;
    brush) paint=(-stroke "rgb($r,$g,$b)" -strokewidth "$(awk "BEGIN{print 2*$radius}")"
        -draw "line $x1,$y1 $x2,$y2") ;;
    erase) paint=(-alpha set -region "${w}x${h}+$x+$y" -alpha transparent +region) ;;
    esac
    case $mode in
    default) out=(png:"$png") ;;
    png8) out=(PNG8:"$png") ;;
    png24) out=(PNG24:"$png") ;;
    png32) out=(PNG32:"$png") ;;
    flatten) out=(-background white -flatten PNG24:"$png") ;;
    esac
    "$convert" "$png" "${paint[@]}" "${out[@]}" || echo "imagemagick: $png: convert failed" >&2
done <"$1"
