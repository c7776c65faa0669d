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
  # vcdxbuild wants one MPEG sequence item: a few headers do.
  python3 - <<'PY'
pack = bytes([0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91])
seq = bytes([0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB8, 0, 8, 0, 0,
             0, 0, 1, 0, 0, 0x0F, 0xFF, 0xF8])
out = b""
for _ in range(4):
    pes = bytes([0, 0, 1, 0xE0, 0, len(seq) + 1, 0x0F])
    out += pack + pes + seq
open("seq.mpg", "wb").write(out + bytes([0, 0, 1, 0xB9]))
PY
  head -c $((600 * 1024 * 1024)) /dev/urandom > fill.dat
  cat > disc.xml <<XML
<?xml version="1.0"?>
<!DOCTYPE videocd PUBLIC "-//GNU//DTD VideoCD//EN" "http://www.gnu.org/software/vcdimager/videocd.dtd">
<videocd xmlns="http://www.gnu.org/software/vcdimager/1.0/" class="vcd" version="2.0">
<info><album-id>BENCH</album-id><volume-count>1</volume-count><volume-number>1</volume-number></info>
<pvd><volume-id>BENCH</volume-id></pvd>
<filesystem><folder><name>DATA</name>
<file src="$disc/tims.bin"><name>TIMS.BIN</name></file>
<file src="$disc/fill.dat"><name>FILL.DAT</name></file>
</folder></filesystem>
<sequence-items><sequence-item src="$disc/seq.mpg" id="seq-00"/></sequence-items>
</videocd>
XML
  vcdxbuild -q -T '2020-01-01 00:00:00' -c game.cue -b game.bin disc.xml > /dev/null 2>&1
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
