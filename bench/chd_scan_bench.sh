#!/usr/bin/env bash
# Times `hueloft tim-scan` on a CHD of about 700 MB against `chdman extractcd`
# of the same CHD into a cue/bin (what a user had to do before Hueloft read
# CHDs), and shows the scan's peak memory.
#
#   bench/chd_scan_bench.sh [BUILD_DIR]      (default build/release)
#
# The disc (vcdxbuild, Form 1 sectors) holds one file made like a game's
# archive: random bytes, runs of zeros, tables of small numbers and real TIMs
# cut by hueloft, repeated; chdman packs it with its default codecs (this
# takes some minutes). SIZE_MIB (default 700) sets the file's size, RUNS
# (default 3) the timed runs of each command; the median is shown.
# Targets: ratio tim-scan / extractcd at most 0.7; peak memory of tim-scan at
# most 64 MiB whatever the disc's size.
set -euo pipefail

build=${1:-build/release}
runs=${RUNS:-3}
size_mib=${SIZE_MIB:-700}
hueloft=$build/window/hueloft
[[ -x $hueloft ]] || hueloft=$build/cli/hueloft
if [[ ! -x $hueloft ]]; then
  echo "missing hueloft: build the target hueloft in $build first" >&2
  exit 1
fi
for tool in vcdxbuild chdman; do
  command -v $tool > /dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

need_kib=$((size_mib * 3 * 1024 + 512 * 1024))
if [[ -d /dev/shm && $(df -Pk /dev/shm | awk 'NR == 2 { print $4 }') -ge $need_kib ]]; then
  work=$(mktemp -d /dev/shm/chd_scan_bench.XXXXXX)
else
  work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
echo "work folder: $work"

# One 7 MiB unit: 3 MiB random, 1 MiB zeros, 2 MiB of small numbers, five
# TIMs, random bytes up to the unit's size.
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
head -c $(( (7 << 20) - $(stat -c %s "$unit") )) /dev/urandom >> "$unit"
units=$((size_mib / 7))
for ((i = 0; i < units; i++)); do cat "$unit"; done > "$work/archive.dat"
rm "$unit"

echo "building the disc ($((units * 7)) MiB file) and its CHD..."
source "$(dirname "$0")/../tests/support/vcd_disc.sh"
vcd_disc "$work" "$work/game.cue" "$work/game.bin" <<XML
<folder><name>DATA</name><file src="$work/archive.dat"><name>ARCHIVE.DAT</name></file></folder>
XML
rm "$work/archive.dat"
# vcdxbuild writes the .bin's whole path; chdman takes it relative to the cue.
sed -i 's|FILE ".*/\([^/]*\)"|FILE "\1"|' "$work/game.cue"
chdman createcd -f -i "$work/game.cue" -o "$work/game.chd" > /dev/null 2>&1
rm "$work/game.bin" "$work/game.cue"
echo "CHD: $(($(stat -c %s "$work/game.chd") >> 20)) MiB"

found=$("$hueloft" tim-scan "$work/game.chd" | wc -l)
if [[ $found -ne $((units * 5)) ]]; then
  echo "tim-scan found $found TIMs, not $((units * 5))" >&2
  exit 1
fi

source "$(dirname "$0")/timing.sh"
before_each_run() { rm -f "$work/out.cue" "$work/out.bin"; }
extract() { chdman extractcd -f -i "$work/game.chd" -o "$work/out.cue" -ob "$work/out.bin" > /dev/null 2>&1; }
scan() { "$hueloft" tim-scan "$work/game.chd" > /dev/null; }
echo "timing, $runs runs each..."
scanned=$(median_of scan)
extracted=$(median_of extract)
before_each_run

echo
printf '%-40s %8s s\n' "hueloft tim-scan game.chd" "$scanned" "chdman extractcd (to a cue/bin)" "$extracted"
awk -v a="$scanned" -v b="$extracted" 'BEGIN { printf "ratio tim-scan / extractcd: %.2f (target <= 0.7)\n", a / b }'

echo
if [[ ! -x /usr/bin/time ]]; then
  echo "peak memory not measured: /usr/bin/time is missing (the Debian package 'time' provides it)"
  exit 0
fi
peak=$(/usr/bin/time -v "$hueloft" tim-scan "$work/game.chd" 2>&1 > /dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }')
printf 'peak memory of tim-scan on a %d MiB disc: %d KiB (target <= 65536 KiB)\n' "$((units * 7))" "$peak"
