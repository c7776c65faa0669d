#!/usr/bin/env bash
# The Windows console program, from the unpacked zip, reads CHD images under
# Wine as the Linux program reads them. Two discs, each packed by Debian's
# chdman with its default codecs: vcdxbuild's Mode 2 disc with an audio track
# after it (packed with FLAC), and a Mode 1 disc of 2048-byte sectors, some of
# whose data hunks chdman packs with FLAC. chdman's own report must show FLAC
# hunks, so the case holds FLAC for certain. disc-ls, tim-scan and disc-get of every file print
# and write the same on both systems.
# Usage: chd_under_wine.sh UNPACKED_DIR LINUX_HUELOFT WORK_DIR
set -euo pipefail
unpacked=${1:?usage: chd_under_wine.sh UNPACKED_DIR LINUX_HUELOFT WORK_DIR}
linux=${2:?the Linux hueloft} work=${3:?a work folder}
root=$(cd "$(dirname "$0")/../.." && pwd)
[[ -x $linux ]] || { echo "no Linux hueloft to compare with: $linux" >&2; exit 77; }
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }
# A path as Windows programs under Wine see it: drive Z: is the root.
windows_path() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}
windows() { "$root/cmake/wine-run.sh" "$unpacked/hueloft.com" "$@" | tr -d '\r'; }

# A disc of TIMs among noise, a table of small numbers and zeros, by vcdxbuild.
head -c $((1024 * 512 * 2)) /dev/urandom >"$work/vram.bin"
"$linux" tim-get --bmp "$work/vram.bin" --mode 8 --x 640 --y 256 --w 64 --h 64 --pal-y 496 "$work/a.tim"
"$linux" tim-get --bmp "$work/vram.bin" --mode 15 --x 0 --w 40 --h 30 "$work/b.tim"
{ head -c 70000 /dev/urandom; cat "$work/a.tim"; head -c 3000 /dev/zero; cat "$work/b.tim"; } >"$work/archive.dat"
python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack("<20000I", *[i % 32 for i in range(20000)]))' \
  >"$work/table.dat"
# Runs of empty sectors, which chdman packs with FLAC.
head -c $((96 * 1024)) /dev/zero >"$work/zeros.dat"
source "$root/tests/support/vcd_disc.sh"
vcd_disc "$work" "$work/mode2.cue" "$work/mode2.bin" <<XML ||
<folder><name>DATA</name>
<file src="$work/archive.dat"><name>ARCHIVE.DAT</name></file>
<file src="$work/table.dat"><name>TABLE.DAT</name></file>
<file src="$work/zeros.dat"><name>ZEROS.DAT</name></file>
</folder>
XML
  fail "vcdxbuild cannot build the disc"
# Its data track alone, then a track of noise as CD audio in a FILE of its own.
python3 - "$work" <<'PY'
import os, re, sys
work = sys.argv[1]
cue = open(os.path.join(work, "mode2.cue")).read()
tracks = re.split(r"(?=\n\s*TRACK)", cue)  # the FILE line, then a piece a track
open(os.path.join(work, "mode2.cue"), "w").write(
    re.sub(r'FILE ".*/([^/"]*)"', r'FILE "\1"', tracks[0] + tracks[1]).rstrip("\n") + "\n" +
    'FILE "audio.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n')
open(os.path.join(work, "audio.bin"), "wb").write(os.urandom(2352 * 300))
# The Mode 1 disc: each sector's first 2048 bytes of user data (the file
# system's records stay true; the movie's file holds what its sectors did).
raw = open(os.path.join(work, "mode2.bin"), "rb").read()
with open(os.path.join(work, "mode1.iso"), "wb") as out:
    for at in range(0, len(raw), 2352):
        out.write(raw[at + 24:at + 24 + 2048])
open(os.path.join(work, "mode1.cue"), "w").write('FILE "mode1.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n')
PY

for disc in mode2 mode1; do
  chdman createcd -f -i "$work/$disc.cue" -o "$work/$disc.chd" >"$work/$disc.chdman.log" 2>&1 ||
    fail "chdman cannot pack $disc: $(tail -n 3 "$work/$disc.chdman.log")"
  # chdman's report: a line for each codec it used, with the hunks it packed.
  chdman info -v -i "$work/$disc.chd" >"$work/$disc.info" 2>&1
  # On the Mode 1 disc the first hunk, of empty sectors, is FLAC's, and every
  # other empty hunk (ZEROS.DAT's among them) a copy of it.
  grep -Eq '^ +[1-9][0-9]* +[0-9.]+% +CD FLAC' "$work/$disc.info" ||
    fail "chdman packed no hunk of $disc with FLAC: $(cat "$work/$disc.info")"
  chd=$work/$disc.chd
  for command in disc-ls tim-scan; do
    "$linux" "$command" "$chd" >"$work/$disc.$command.linux" 2>&1 || fail "Linux $command $disc: $(cat "$work/$disc.$command.linux")"
    windows "$command" "$(windows_path "$chd")" >"$work/$disc.$command.windows" 2>&1 ||
      fail "Windows $command $disc: $(cat "$work/$disc.$command.windows")"
    # The image's own name appears as each system writes its path.
    sed -i "s|$(windows_path "$chd" | sed 's/\\/\\\\/g')|$chd|g" "$work/$disc.$command.windows"
    cmp -s "$work/$disc.$command.linux" "$work/$disc.$command.windows" ||
      fail "$command $disc differs: $(diff "$work/$disc.$command.linux" "$work/$disc.$command.windows" | head -n 5)"
  done
  grep -q 'ARCHIVE.DAT + ' "$work/$disc.tim-scan.linux" || fail "tim-scan finds no TIM on $disc"
  files=$(sed -n 's/^\(.*\): sector .*/\1/p' "$work/$disc.disc-ls.linux")
  [[ -n $files ]] || fail "disc-ls lists no file of $disc"
  while read -r file; do
    out=$work/$disc.$(echo "$file" | tr '/' '_')
    "$linux" disc-get "$chd" "$file" "$out.linux" >/dev/null || fail "Linux disc-get $disc $file"
    windows disc-get "$(windows_path "$chd")" "$file" "$(windows_path "$out.windows")" >/dev/null ||
      fail "Windows disc-get $disc $file"
    cmp -s "$out.linux" "$out.windows" || fail "disc-get $disc $file: the Windows program's bytes differ"
  done <<<"$files"
  echo "$disc: $(wc -l <"$work/$disc.disc-ls.linux") files, $(wc -l <"$work/$disc.tim-scan.linux") TIMs, alike"
done
