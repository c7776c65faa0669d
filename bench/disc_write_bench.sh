#!/usr/bin/env bash
# Times `hueloft tim-replace` of one TIM in a raw Mode 2 image of about
# 700 MB (cue/bin, made once by vcdxbuild in /tmp and kept for later runs),
# against `cat IMAGE > /dev/null`.
#
#   bench/disc_write_bench.sh [BUILD_DIR]      (default build/release)
#
# The TIM starts 16 bytes before the end of its file's first sector, so each
# replace rewrites two sectors with their EDC and ECC, journal and flushes
# included. RUNS (default 5) sets the timed runs; the median is shown. Two
# TIMs of one shape take turns, and an even number of replaces must give the
# image back byte for byte.
# Target: tim-replace well under 1 s.
set -euo pipefail

build=${1:-build/release}
runs=${RUNS:-5}
hueloft=$build/window/hueloft
[[ -x $hueloft ]] || hueloft=$build/cli/hueloft
if [[ ! -x $hueloft ]]; then
  echo "missing hueloft: build the target hueloft in $build first" >&2
  exit 1
fi
hueloft=$(realpath "$hueloft")
command -v vcdxbuild > /dev/null || { echo "needs vcdxbuild (Debian's vcdimager)" >&2; exit 1; }

disc=${DISC_BENCH_DIR:-/tmp/hueloft-disc-bench}
here=$(realpath "$(dirname "$0")")
mkdir -p "$disc"
cd "$disc"
if [[ ! -f game.bin || ! -f a.tim ]]; then
  echo "making a 700 MB image in $disc (once)..."
  head -c $((1024 * 512 * 2)) /dev/urandom > vram.raw
  "$hueloft" tim-get --bmp vram.raw --mode 8 --x 320 --w 64 --h 64 --use-palette --pal-y 480 a.tim > /dev/null
  "$hueloft" tim-get --bmp vram.raw --mode 8 --x 400 --w 64 --h 64 --use-palette --pal-y 481 b.tim > /dev/null
  # The TIM crosses the end of its file's first sector.
  { head -c 2032 /dev/zero | tr '\0' '\021'; cat a.tim; head -c 100 /dev/zero; } > tims.bin
  head -c $((600 * 1024 * 1024)) /dev/urandom > fill.dat
  source "$here/../tests/support/vcd_disc.sh"
  vcd_disc "$disc" game.cue game.bin <<XML
<folder><name>DATA</name>
<file src="$disc/tims.bin"><name>TIMS.BIN</name></file>
<file src="$disc/fill.dat"><name>FILL.DAT</name></file>
</folder>
XML
  rm -f fill.dat
fi
size=$(stat -c %s game.bin)
echo "image: $disc/game.bin, $((size >> 20)) MiB"
before=$(md5sum < game.bin)

source "$here/timing.sh"
turn=0
replace() {
  local tim=a.tim
  if (( turn % 2 == 0 )); then tim=b.tim; fi
  turn=$((turn + 1))
  "$hueloft" tim-replace game.cue --at DATA/TIMS.BIN+0x7F0 "$tim" > /dev/null
}
read_all() { cat game.bin > /dev/null; }
echo "timing, $runs runs each..."
replaced=$(median_of replace)
catted=$(median_of read_all)
# An odd count so far: one more brings a.tim back.
if (( turn % 2 == 1 )); then replace; fi
after=$(md5sum < game.bin)
[[ $before == "$after" ]] || { echo "the image is not as it was after an even number of replaces" >&2; exit 1; }

echo
printf '%-52s %8s s\n' "hueloft tim-replace game.cue --at PATH+OFFSET NEW.tim" "$replaced" "cat game.bin > /dev/null" "$catted"
awk -v a="$replaced" 'BEGIN { printf "tim-replace: %.3f s (target well under 1 s)\n", a }'
echo "image byte for byte as before after the even number of replaces: yes"
