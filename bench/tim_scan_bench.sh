#!/usr/bin/env bash
# Times `hueloft tim-scan` on a file of about 700 MB against `cat FILE >
# /dev/null` reading the same file, and shows the scan's peak memory.
#
#   bench/tim_scan_bench.sh [BUILD_DIR]      (default build/release)
#
# The file is made like a game's archive: random bytes, runs of zeros, tables
# of small 32-bit numbers (full of bytes that start like a TIM header) and
# real TIMs cut by hueloft itself, 100 times over. RUNS (default 5) sets the
# timed runs of each command; the median is shown; both read the file from
# the page cache.
# Targets: ratio tim-scan / cat at most 2; peak memory at most 64 MiB
# (whatever the file's size: the scan reads it in pieces).
set -euo pipefail

build=${1:-build/release}
runs=${RUNS:-5}
hueloft=$build/window/hueloft
[[ -x $hueloft ]] || hueloft=$build/cli/hueloft
if [[ ! -x $hueloft ]]; then
  echo "missing hueloft: build the target hueloft in $build first" >&2
  exit 1
fi

need_kib=$((2 * 1024 * 1024))
if [[ -d /dev/shm && $(df -Pk /dev/shm | awk 'NR == 2 { print $4 }') -ge $need_kib ]]; then
  work=$(mktemp -d /dev/shm/tim_scan_bench.XXXXXX)
else
  work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
echo "work folder: $work"

# One 7 MiB unit: 3 MiB random, 1 MiB zeros, 2 MiB of small numbers, then
# TIMs of every mode cut from a frame buffer of random words, and random bytes
# up to the unit's size.
vram=$work/vram.bin
head -c $((1024 * 512 * 2)) /dev/urandom > "$vram"
tims=()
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
file=$work/archive.dat
for ((i = 0; i < 100; i++)); do cat "$unit"; done > "$file"
size=$(stat -c %s "$file")
echo "file: $((size >> 20)) MiB ($size bytes), 500 TIMs in it"

found=$("$hueloft" tim-scan "$file" | wc -l)
if [[ $found -ne 500 ]]; then
  echo "tim-scan found $found TIMs, not 500" >&2
  exit 1
fi

source "$(dirname "$0")/timing.sh"

read_all() { cat "$file" > /dev/null; }
scan() { "$hueloft" tim-scan "$file" > /dev/null; }
echo "timing, $runs runs each..."
scanned=$(median_of scan)
catted=$(median_of read_all)

echo
printf '%-40s %8s s\n' "hueloft tim-scan FILE" "$scanned" "cat FILE > /dev/null" "$catted"
awk -v a="$scanned" -v b="$catted" -v s="$size" 'BEGIN {
  printf "throughput: tim-scan %.0f MB/s, cat %.0f MB/s\n", s / a / 1e6, s / b / 1e6
  printf "ratio tim-scan / cat: %.2f (target <= 2)\n", a / b }'

echo
if [[ ! -x /usr/bin/time ]]; then
  echo "peak memory not measured: /usr/bin/time is missing (the Debian package 'time' provides it)"
  exit 0
fi
peak=$(/usr/bin/time -v "$hueloft" tim-scan "$file" 2>&1 > /dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }')
printf 'peak memory of tim-scan on %d MiB: %d KiB (target <= 65536 KiB)\n' $((size >> 20)) "$peak"
