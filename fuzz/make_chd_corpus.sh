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

# vcdxbuild wants one MPEG sequence item: a few MPEG-1 headers do.
python3 - <<'PY'
pack = bytes([0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91])
seq = bytes([0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB8, 0, 8, 0, 0,
             0, 0, 1, 0, 0, 0x0F, 0xFF, 0xF8])
out = b''
for _ in range(4):
    out += pack + bytes([0, 0, 1, 0xE0, 0, len(seq) + 1, 0x0F]) + seq
open('seq.mpg', 'wb').write(out + bytes([0, 0, 1, 0xB9]))
open('a.txt', 'wb').write(b'hueloft ' * 300)
PY
cat > disc.xml <<XML
<?xml version="1.0"?>
<!DOCTYPE videocd PUBLIC "-//GNU//DTD VideoCD//EN" "http://www.gnu.org/software/vcdimager/videocd.dtd">
<videocd xmlns="http://www.gnu.org/software/vcdimager/1.0/" class="vcd" version="2.0">
<info><album-id>HUELOFT</album-id><volume-count>1</volume-count><volume-number>1</volume-number></info>
<pvd><volume-id>HUELOFT</volume-id></pvd>
<filesystem><file src="$work/a.txt"><name>A.TXT</name></file></filesystem>
<sequence-items><sequence-item src="$work/seq.mpg" id="seq-00"/></sequence-items>
</videocd>
XML
vcdxbuild -q -T '2020-01-01 00:00:00' -c full.cue -b full.bin disc.xml >/dev/null 2>&1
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
