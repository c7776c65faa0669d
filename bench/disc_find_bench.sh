#!/usr/bin/env bash
# Times `hueloft tim-scan` and `hueloft find` on a raw Mode 2 disc image of
# about 700 MB against `cat IMAGE > /dev/null`, and shows their peak memory.
#
#   bench/disc_find_bench.sh [BUILD_DIR]      (default build/release)
#
# The image is made in a folder under /tmp by vcdxbuild (Debian's vcdimager):
# 85 files of 7 MiB each, each like a game's archive (random bytes, zeros,
# tables of small numbers full of bytes that start like a TIM header, and
# real TIMs cut by hueloft itself), as Form 1 sectors of 2352 bytes with
# their checksums. RUNS (default 5) sets the timed runs of each command; the
# median is shown; all read the image from the page cache. The start of the
# program alone (`hueloft --version`) is shown too, as part of every
# command's time.
# Targets: tim-scan / cat and find / cat at most 2; peak memory at most
# 64 MiB whatever the image's size.
set -euo pipefail

build=${1:-build/release}
runs=${RUNS:-5}
hueloft=$build/window/hueloft
[[ -x $hueloft ]] || hueloft=$build/cli/hueloft
if [[ ! -x $hueloft ]]; then
  echo "missing hueloft: build the target hueloft in $build first" >&2
  exit 1
fi
if ! command -v vcdxbuild > /dev/null; then
  echo "missing vcdxbuild: the Debian package vcdimager provides it" >&2
  exit 1
fi

work=$(mktemp -d /tmp/disc_find_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "work folder: $work"

# One 7 MiB unit, as bench/tim_scan_bench.sh makes it.
vram=$work/vram.bin
head -c $((1024 * 512 * 2)) /dev/urandom > "$vram"
cut() { "$hueloft" tim-get --bmp "$vram" "$@"; }
cut --mode 4 --x 512 --w 64 --h 256 --use-palette --pal-y 480 "$work/t1.tim"
cut --mode 8 --x 640 --y 256 --w 128 --h 128 --palettes 16 --pal-y 496 "$work/t2.tim"
cut --mode 15 --x 0 --y 0 --w 320 --h 240 "$work/t3.tim"
cut --mode 24 --x 0 --y 256 --w 96 --h 64 "$work/t4.tim"
cut --mode 4 --x 900 --y 100 --w 4 --h 16 --use-palette --pal-x 16 --pal-y 481 "$work/t5.tim"
unit=$work/unit
{
  head -c $((3 << 20)) /dev/urandom
  head -c $((1 << 20)) /dev/zero
  python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack("<524288I", *[i % 32 for i in range(524288)]))'
  for t in "$work"/t?.tim; do cat "$t"; head -c 1001 /dev/urandom; done
} > "$unit"
fill=$(( (7 << 20) - $(stat -c %s "$unit") ))
head -c "$fill" /dev/urandom >> "$unit"

cue=$work/game.cue
image=$work/game.bin
source "$(dirname "$0")/../tests/support/vcd_disc.sh"
{
  echo '<folder><name>DATA</name>'
  for ((i = 0; i < 85; i++)); do printf '<file src="%s/unit"><name>F%03d.DAT</name></file>\n' "$work" "$i"; done
  echo '</folder>'
} | vcd_disc "$work" "$cue" "$image"
size=$(stat -c %s "$image")
echo "image: $((size >> 20)) MiB ($size bytes), 85 files of 7 MiB, 425 TIMs in them"

found=$("$hueloft" tim-scan "$cue" | wc -l)
if [[ $found -ne 425 ]]; then
  echo "tim-scan found $found TIMs, not 425" >&2
  exit 1
fi
# A 16 x 16 region inside the 8-bit TIM of each file, and its palette line.
region=(--bmp "$vram" --x 700 --y 300 --w 16 --h 16)
places=$("$hueloft" find "${region[@]}" "$cue" | wc -l)
if [[ $places -ne 85 ]]; then
  echo "find found $places places, not 85" >&2
  exit 1
fi

source "$(dirname "$0")/timing.sh"

read_all() { cat "$image" > /dev/null; }
scan() { "$hueloft" tim-scan "$cue" > /dev/null; }
find_region() { "$hueloft" find "${region[@]}" "$cue" > /dev/null; }
find_line() { "$hueloft" find --bmp "$vram" --pal --x 0 --y 496 --mode 8 "$cue" > /dev/null || true; }
start_only() { "$hueloft" --version > /dev/null; }
echo "timing, $runs runs each..."
catted=$(median_of read_all)
started=$(median_of start_only)
scanned=$(median_of scan)
found_region=$(median_of find_region)
found_line=$(median_of find_line)

echo
printf '%-44s %8s s\n' "cat IMAGE > /dev/null" "$catted" "hueloft --version (the start alone)" "$started" \
  "hueloft tim-scan IMAGE.cue" "$scanned" "hueloft find REGION IMAGE.cue" "$found_region" \
  "hueloft find --pal --mode 8 IMAGE.cue" "$found_line"
awk -v c="$catted" -v st="$started" -v a="$scanned" -v f="$found_region" -v p="$found_line" -v s="$size" 'BEGIN {
  printf "throughput: cat %.0f MB/s, tim-scan %.0f MB/s, find %.0f MB/s\n", s / c / 1e6, s / a / 1e6, s / f / 1e6
  printf "ratio tim-scan / cat: %.2f, find / cat: %.2f, find --pal / cat: %.2f (targets <= 2)\n", a / c, f / c, p / c
  printf "without the start: tim-scan / cat %.2f, find / cat %.2f\n", (a - st) / c, (f - st) / c }'

echo
if [[ ! -x /usr/bin/time ]]; then
  echo "peak memory not measured: /usr/bin/time is missing (the Debian package 'time' provides it)"
  exit 0
fi
for what in tim-scan find; do
  if [[ $what == tim-scan ]]; then args=(tim-scan "$cue"); else args=(find "${region[@]}" "$cue"); fi
  peak=$(/usr/bin/time -v "$hueloft" "${args[@]}" 2>&1 > /dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }')
  printf 'peak memory of %s on %d MiB: %d KiB (target <= 65536 KiB)\n' "$what" $((size >> 20)) "$peak"
done
