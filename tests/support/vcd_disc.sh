# Sourced by the scripts that need a real disc image (tests, benchmarks, fuzz
# corpora): vcd_disc builds one with vcdxbuild (Debian's vcdimager), a Mode 2
# cue/bin whose files lie in Form 1 sectors, a small MPEG track after them.
#
#   vcd_disc FOLDER CUE BIN <<XML
#   <folder><name>DATA</name><file src="..."><name>A.DAT</name></file></folder>
#   XML
#
# Standard input holds what goes inside the disc's <filesystem>. FOLDER
# receives the MPEG sequence and the disc's description. The build time is
# fixed, so the same files give the same image. Fails as vcdxbuild fails.
vcd_disc() {
  local folder=$1 cue=$2 bin=$3 filesystem
  filesystem=$(cat)
  # vcdxbuild wants one MPEG sequence item: a few MPEG-1 headers do.
  python3 - "$folder/seq.mpg" <<'PY'
import sys
pack = bytes([0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91])
seq = bytes([0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB8, 0, 8, 0, 0,
             0, 0, 1, 0, 0, 0x0F, 0xFF, 0xF8])
out = b''
for _ in range(4):
    out += pack + bytes([0, 0, 1, 0xE0, 0, len(seq) + 1, 0x0F]) + seq
open(sys.argv[1], 'wb').write(out + bytes([0, 0, 1, 0xB9]))
PY
  cat >"$folder/disc.xml" <<XML
<?xml version="1.0"?>
<!DOCTYPE videocd PUBLIC "-//GNU//DTD VideoCD//EN" "http://www.gnu.org/software/vcdimager/videocd.dtd">
<videocd xmlns="http://www.gnu.org/software/vcdimager/1.0/" class="vcd" version="2.0">
<info><album-id>HUELOFT</album-id><volume-count>1</volume-count><volume-number>1</volume-number></info>
<pvd><volume-id>HUELOFT</volume-id></pvd>
<filesystem>$filesystem</filesystem>
<sequence-items><sequence-item src="$folder/seq.mpg" id="seq-00"/></sequence-items>
</videocd>
XML
  vcdxbuild -q -T '2020-01-01 00:00:00' -c "$cue" -b "$bin" "$folder/disc.xml" >/dev/null 2>&1
}
