#!/usr/bin/env bash
# Makes the starting corpora of the palette file, frame buffer and recipe fuzz
# targets with our own programs, from the sample frame buffer of docs/sample:
#   fuzz/palette_corpus       the palette lines as JASC, GIMP and Adobe files,
#                             each after the byte that picks its kind;
#   fuzz/frame_buffer_corpus  small frame buffers, plain and spaced, after the
#                             bytes that pick the form and the width;
#   fuzz/recipe_corpus        a starter recipe, and one with a region of every
#                             command as extract has run it.
# Usage: fuzz/make_corpora.sh [BUILD_DIR] (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
hueloft=$(find "$build" -maxdepth 2 -name hueloft -type f -perm -u+x | head -n 1)
[[ -n $hueloft ]] || { echo "build first: no hueloft in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/docs/sample/make_sample_vram.py" "$work/vram" >/dev/null

# One byte, then a file.
prefixed() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } >"$3"; }

out="$root/fuzz/palette_corpus"
rm -rf "$out" && mkdir -p "$out"
for kind in "0 pal" "1 gpl" "2 act"; do
  set -- $kind
  "$hueloft" pal-get8 --bmp "$work/vram.bmp" --pal-y 490 "$work/line8.$2"
  "$hueloft" pal-get4 --bmp "$work/vram.bmp" --pal-y 480 --pal-x 16 "$work/line4.$2"
  prefixed "$1" "$work/line8.$2" "$out/line8-$2"
  prefixed "$1" "$work/line4.$2" "$out/line4-$2"
done

out="$root/fuzz/frame_buffer_corpus"
rm -rf "$out" && mkdir -p "$out"
# Regions of the sample as small pairs, then as frame buffers of their width.
for region in "16 8 512 0" "64 24 0 200" "3 5 100 100"; do
  set -- $region
  "$hueloft" img-get15 --bmp "$work/vram.bmp" --x "$3" --y "$4" --w "$1" --h "$2" "$work/part.bmp"
  "$hueloft" img-get15 --bmp "$work/vram.bmp.dib" --dib "$work/vram.bmp.dib" --x "$3" --y "$4" --w "$1" \
    --h "$2" "$work/part.bmp.dib"
  for form in "0 bin" "1 pvv"; do
    set -- $region
    w=$1
    set -- $form
    "$hueloft" convert --bmp "$work/part.bmp" --fb-width "$w" "$work/part.$2"
    { printf "\\x$(printf %02x "$1")\\x$(printf %02x $((w - 1)))"; cat "$work/part.$2"; } >"$out/${w}wide.$2"
  done
done

out="$root/fuzz/recipe_corpus"
rm -rf "$out" && mkdir -p "$out"
(cd "$out" && "$hueloft" recipe new starter.toml --bmp vram.bmp >/dev/null)
cat "$out/starter.toml" - >"$out/regions.toml" <<'TOML'

[[region]]
name = "tiles"
command = "img-get4"
x = "$200"
y = 0
w = 64
h = 64
use-palette = true
pal-x = 0
pal-y = 480
file = "tiles.png"

[[region]]
name = "scene"
command = "img-get15"
x = 0
y = 0
w = 320
h = 240

[[region]]
name = "strip"
command = "img-get24"
x = 0
y = 256
w = 768
h = 16

[[region]]
name = "picture"
command = "img-get8"
x = 0
y = 300
w = "0x40"
h = 64

[[region]]
name = "rainbow"
command = "pal-get8"
pal-x = 0
pal-y = 490

[[region]]
name = "font-line"
command = "pal-get4"
pal-x = 16
pal-y = 480
file = "font.gpl"
TOML
# The regions file is checked as extract reads it.
(cd "$out" && cp "$work"/vram.bmp "$work"/vram.bmp.dib . && "$hueloft" extract regions.toml >/dev/null &&
  rm -rf vram.bmp vram.bmp.dib tiles.png scene.bmp strip.bmp picture.bmp rainbow.bmp font.gpl)
ls "$root"/fuzz/{palette,frame_buffer,recipe}_corpus | wc -l
