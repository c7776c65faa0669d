#!/usr/bin/env bash
# Makes fuzz/chd_corpus, the starting inputs of chd_reader_fuzz: CHDs that
# Debian's chdman (mame-tools) makes of the first sectors of a disc vcdxbuild
# builds (volume descriptors and directories at sector 16 on, Form 1 sectors
# whose parity chdman strips), with its default codecs, with deflate only and
# uncompressed, and with hunks of one frame; each under 16 KiB.
# Usage: fuzz/make_chd_corpus.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'hueloft %.0s' $(seq 300) > a.txt
source "$root/tests/support/vcd_disc.sh"
vcd_disc "$work" full.cue full.bin <<XML
<file src="$work/a.txt"><name>A.TXT</name></file>
XML
cut_disc() {  # NAME SECTORS
  head -c $(($2 * 2352)) full.bin > "$1.bin"
  printf 'FILE "%s.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' "$1" > "$1.cue"
}
cut_disc small 32
cut_disc tiny 5
out="$root/fuzz/chd_corpus"
rm -rf "$out" && mkdir -p "$out"
chdman createcd -f -i small.cue -o "$out/default.chd" >/dev/null 2>&1
chdman createcd -f -c cdzl -i small.cue -o "$out/cdzl.chd" >/dev/null 2>&1
chdman createcd -f -hs 2448 -i small.cue -o "$out/frame-hunks.chd" >/dev/null 2>&1
chdman createcd -f -c none -hs 2448 -i tiny.cue -o "$out/none.chd" >/dev/null 2>&1
ls -l "$out"
