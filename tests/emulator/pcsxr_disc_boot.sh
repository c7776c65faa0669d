#!/usr/bin/env bash
# A disc image changed by Hueloft boots in a real emulator, Debian's pcsxr
# with its built-in BIOS, on a private virtual X display:
#   1. vcdxbuild makes a raw Mode 2 image (cue/bin) holding SYSTEM.CNF and our
#      program, which uploads the TIM it holds; pcsxr boots it from the cue
#      and saves a state that holds the TIM's words;
#   2. `tim-replace` writes another TIM of the same shape into the image at
#      the place `tim-scan` prints: the image is then byte for byte the one
#      vcdxbuild makes of the program with that TIM in it;
#   3. pcsxr boots the changed image and its state holds the new TIM's words.
# Every wait polls for what it waits for, with a deadline (the helpers of
# round_trip_common.sh, which the savestate round trips use too).
# Usage: pcsxr_disc_boot.sh HUELOFT FIXTURE PROGRAM.exe PCSXR PLUGIN_DIR
set -euo pipefail
(($# == 5)) || { echo "usage: $0 HUELOFT FIXTURE PROGRAM.exe PCSXR PLUGIN_DIR" >&2; exit 2; }
hueloft=$1 fixture=$2 program=$3 pcsxr=$4 plugins=$5 emulator=pcsxr
source "$(dirname "$0")/round_trip_common.sh"

# build_disc DIR EXE: DIR/game.cue and DIR/game.bin holding SYSTEM.CNF and
# EXE as PSX.EXE. vcdxbuild wants one MPEG sequence item: a few headers do.
build_disc() {
  local dir=$1
  mkdir -p "$dir"
  cp "$2" "$dir/PSX.EXE"
  printf 'BOOT = cdrom:\\PSX.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n' >"$dir/SYSTEM.CNF"
  local pack='\x00\x00\x01\xBA\x21\x00\x01\x00\x01\x80\x1B\x91'
  local pes='\x00\x00\x01\xE0\x00\x1D\x0F'
  local seq='\x00\x00\x01\xB3\x16\x00\xF0\x13\xFF\xFF\xE0\x18\x00\x00\x01\xB8\x00\x08\x00\x00\x00\x00\x01\x00\x00\x0F\xFF\xF8'
  { for _ in 1 2 3 4; do printf "$pack$pes$seq"; done; printf '\x00\x00\x01\xB9'; } >"$dir/seq.mpg"
  cat >"$dir/disc.xml" <<XML
<?xml version="1.0"?>
<!DOCTYPE videocd PUBLIC "-//GNU//DTD VideoCD//EN" "http://www.gnu.org/software/vcdimager/videocd.dtd">
<videocd xmlns="http://www.gnu.org/software/vcdimager/1.0/" class="vcd" version="2.0">
<info><album-id>HUELOFT</album-id><volume-count>1</volume-count><volume-number>1</volume-number></info>
<pvd><volume-id>HUELOFT</volume-id></pvd>
<filesystem>
<file src="$dir/SYSTEM.CNF"><name>SYSTEM.CNF</name></file>
<file src="$dir/PSX.EXE"><name>PSX.EXE</name></file>
</filesystem>
<sequence-items><sequence-item src="$dir/seq.mpg" id="seq-00"/></sequence-items>
</videocd>
XML
  # Run in the folder: the cue names the .bin as it is given, and pcsxr finds
  # it only beside the cue.
  (cd "$dir" && vcdxbuild -q -T '2020-01-01 00:00:00' -c game.cue -b game.bin disc.xml >vcdxbuild.log 2>&1) ||
    fail "vcdxbuild failed: $(cat "$dir/vcdxbuild.log")"
}

# pcsxr's settings in a home of its own: the built-in BIOS, which boots a
# disc by reading its SYSTEM.CNF, and a real plugin on every line.
home=$work/home
mkdir -p "$home/.pcsxr/plugins" "$home/.pcsxr/memcards" "$home/.pcsxr/bios" "$home/.pcsxr/sstates"
cat >"$home/.pcsxr/pcsxr.cfg" <<CFG
Bios = HLE
Gpu = libpeopsxgl.so
Spu = libDFSound.so
Cdr = libDFCdrom.so
Sio1 = libBladeSio1.so
Pad1 = libDFInput.so
Pad2 = libDFInput.so
Net = Disabled
Mcd1 = $home/.pcsxr/memcards/card1.mcd
Mcd2 = $home/.pcsxr/memcards/card2.mcd
BiosDir = $home/.pcsxr/bios/
PluginsDir = $plugins/
CFG
states=$home/.pcsxr/sstates

# boot_and_save CUE OUT.000: pcsxr boots the disc (its built-in BIOS reads
# SYSTEM.CNF and loads the program), F1 saves slot 1, held until the state
# is there whole (gzip's trailer comes last); the state goes to OUT.000.
boot_and_save() {
  rm -f "$states"/*
  start_emulator --name '^PCSXR$' -- env HOME="$home" XDG_CACHE_HOME="$home/.cache" SDL_AUDIODRIVER=dummy \
    "$pcsxr" -nogui -cdfile "$1"
  # The program uploads its TIM at once; a second covers the boot.
  sleep 1
  state=
  saved() { state=$(find "$states" -name '*.000' | head -n 1) && [[ -n $state ]] && gzip -t "$state" 2>/dev/null; }
  timeout 10 xdotool windowfocus --sync "$window" keydown F1 || fail "cannot press F1 in pcsxr's window"
  poll 30 "saved state" saved
  xdotool keyup F1
  stop_emulator
  cp "$state" "$2"
}

step "the disc boots and uploads its TIM"
build_disc "$work/old" "$program"
run_hueloft tim-scan "$work/old/game.cue" --extract "$work/tims" >"$work/scan.txt"
[[ $(wc -l <"$work/scan.txt") == 1 ]] || fail "tim-scan does not find the one TIM: $(cat "$work/scan.txt")"
old_tim=$(find "$work/tims" -name '*.tim')
boot_and_save "$work/old/game.cue" "$work/first.000"
run_hueloft tim-get --bmp "$work/first.000" --like "$old_tim" "$work/first.tim"
cmp -s "$work/first.tim" "$old_tim" || fail "the state of the first boot does not hold the disc's TIM"

step "tim-replace writes another TIM into the image"
# Other words in the same shape and places: cut from a frame buffer of noise.
head -c $((1024 * 512 * 2)) /dev/urandom >"$work/noise.raw"
run_hueloft tim-get --bmp "$work/noise.raw" --like "$old_tim" "$work/new.tim"
# The place as tim-scan prints it for the image, in brackets.
image_offset=$(sed -n 's/.*(image \(0x[0-9A-F]*\)).*/\1/p' "$work/scan.txt")
run_hueloft tim-replace "$work/old/game.cue" --at "$image_offset" "$work/new.tim"
# The same program with the new TIM in it, built by vcdxbuild, is the same image.
cp "$program" "$work/new.exe"
exe_offset=$(sed -n 's/^PSX.EXE + \(0x[0-9A-F]*\) .*/\1/p' "$work/scan.txt")
run_hueloft tim-replace "$work/new.exe" --at "$exe_offset" "$work/new.tim"
build_disc "$work/built" "$work/new.exe"
cmp -s "$work/old/game.bin" "$work/built/game.bin" || fail "the changed image is not the one vcdxbuild builds with the new TIM"

step "the changed disc boots with the new TIM"
boot_and_save "$work/old/game.cue" "$work/second.000"
run_hueloft tim-get --bmp "$work/second.000" --like "$work/new.tim" "$work/second.tim"
cmp -s "$work/second.tim" "$work/new.tim" || fail "the state of the changed disc does not hold the new TIM"
step "disc boot done"
