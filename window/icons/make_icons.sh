#!/usr/bin/env bash
# Draws Hueloft's icons with ImageMagick: the name in green letters above a
# little loft whose gable window is a six-colour palette. Run once after
# changing the artwork and commit the PNGs; the build only embeds them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
font=Liberation-Sans-Narrow-Bold

# draw SIZE POINTSIZE ROOF WALL WINDOW CELL
#   ROOF   "x1,y1 x2,y2 x3,y3"  the gable
#   WALL   "x1,y1 x2,y2"        the front wall rectangle
#   WINDOW "x,y"                top-left of the palette window
#   CELL   side of one palette cell (3 x 2 cells)
draw() {
  local size=$1 points=$2 roof=$3 wall=$4 window=$5 cell=$6
  local wx=${window%,*} wy=${window#*,}
  local colours=(red yellow lime cyan blue magenta) cells=() i cx cy
  for i in 0 1 2 3 4 5; do
    cx=$((wx + (i % 3) * cell)); cy=$((wy + (i / 3) * cell))
    cells+=(-fill "${colours[$i]}" -draw "rectangle $cx,$cy $((cx + cell - 1)),$((cy + cell - 1))")
  done
  convert -size "${size}x${size}" xc:none \
    -stroke '#5a2a0a' -strokewidth 1 -fill '#f3e2bd' -draw "rectangle $wall" \
    -fill '#a0401a' -draw "polygon $roof" \
    -stroke none "${cells[@]}" \
    -stroke '#5a2a0a' -fill none \
    -draw "rectangle $((wx - 1)),$((wy - 1)) $((wx + 3 * cell)),$((wy + 2 * cell))" \
    -stroke none -font "$font" -pointsize "$points" -fill '#008c00' \
    -gravity north -annotate +0-1 'Hueloft' \
    -define png:color-type=6 "PNG32:$here/hueloft-$size.png"
}

draw 48 15 "3,31 24,16 45,31" "8,30 40,47" "15,34" 6
draw 32 11 "1,21 16,11 31,21" "5,20 27,31" "10,23" 4
# The Windows programs' icon (shown by Explorer) holds both sizes.
convert "$here/hueloft-48.png" "$here/hueloft-32.png" "$here/hueloft.ico"
