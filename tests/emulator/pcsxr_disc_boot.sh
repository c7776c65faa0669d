#!/usr/bin/env bash
# A texture replaced on the game's disc, for good, proved by booting the disc
# in a real emulator, Debian's pcsxr with its built-in BIOS:
#   1. a disc built by vcdxbuild (cue/bin, Mode 2) whose SYSTEM.CNF boots our
#      program, SLUS_999.99, the program's EXE holding a TIM it uploads;
#   2. Hueloft's tim-scan names the TIM by its file and offset on the disc;
#   3. pcsxr boots the disc from its cue sheet; the state it saves holds the
#      TIM's texture and palette;
#   4. Hueloft's tim-replace --ppf makes a patch of another TIM of the same
#      size there, leaving the image alone; pcsxr, finding the patch in its
#      patches folder under the disc's ID, boots the untouched disc, and its
#      state holds the new texture;
#   5. Hueloft's tim-replace puts the other TIM of the same size there; only
#      the EXE's sectors change, the disc's file holds the new TIM, and the
#      image is byte for byte the one vcdxbuild builds of the program with
#      the new TIM in it (every touched sector's EDC and ECC made anew);
#   6. pcsxr boots the changed disc, and its state holds the new texture.
# Usage: pcsxr_disc_boot.sh HUELOFT FIXTURE PROGRAM.exe TEXTURE.tim PCSXR PLUGIN_DIR
set -euo pipefail
(($# == 6)) || { echo "usage: $0 HUELOFT FIXTURE PROGRAM.exe TEXTURE.tim PCSXR PLUGIN_DIR" >&2; exit 2; }
hueloft=$1 fixture=$2 program=$3 texture=$4 pcsxr=$5 plugins=$6 emulator=pcsxr
source "$(dirname "$0")/round_trip_common.sh"
source "$(dirname "$0")/pcsxr_setup.sh"

step "a disc that boots the program"
"$fixture" disc "$program" "$work" || fail "cannot build the disc"
"$fixture" disc-tim "$work/new.tim" b || fail "cannot write the new TIM"
cp "$work/game.bin" "$work/built.bin"

step "Hueloft finds the TIM on the disc"
run_hueloft tim-scan "$work/game.cue" --extract "$work/found" >"$work/scan.txt"
place=$(sed -n 's/^\(SLUS_999\.99\) + \(0x[0-9A-F]*\) .*/\1+\2/p' "$work/scan.txt")
[[ -n $place ]] || fail "tim-scan names no TIM in SLUS_999.99: $(cat "$work/scan.txt")"
cmp -s "$work/found/$place.tim" "$texture" || fail "the TIM found at $place is not the program's"

# boots_with TIM: pcsxr boots the disc and saves a state whose frame buffer
# holds TIM's palette and texture at their places.
boots_with() {
  stop_emulator
  start_pcsxr -cdfile "$work/game.cue"
  sleep 1
  save_slot1
  "$hueloft" tim-get --bmp "$state" --like "$1" "$work/got.tim" 2>"$work/why" || return 1
  cmp -s "$work/got.tim" "$1" || { echo "the state holds another texture" >"$work/why"; return 1; }
}

step "pcsxr boots the disc"
poll 60 "state holding the disc's texture" boots_with "$texture"

step "Hueloft's patch, applied by pcsxr to the untouched disc"
# pcsxr reads the patch named after the disc's ID from its patches folder.
patches=$home/.pcsxr/patches
mkdir -p "$patches"
run_hueloft tim-replace "$work/game.cue" --at "$place" "$work/new.tim" --ppf "$patches/SLUS_999.99"
cmp -s "$work/game.bin" "$work/built.bin" || fail "tim-replace --ppf changed the image"
rm -f "$states"/*
poll 60 "state holding the patched texture" boots_with "$work/new.tim"
stop_emulator
rm "$patches/SLUS_999.99"

step "Hueloft replaces the TIM on the disc"
run_hueloft tim-replace "$work/game.cue" --at "$place" "$work/new.tim"
# Only the EXE's two sectors (from the first disc-ls gives) may change.
first=$("$hueloft" disc-ls "$work/game.cue" | sed -n 's/^SLUS_999\.99: sector \([0-9]*\),.*/\1/p')
[[ -n $first ]] || fail "disc-ls does not list SLUS_999.99"
[[ $(stat -c %s "$work/game.bin") == $(stat -c %s "$work/built.bin") ]] || fail "tim-replace changed the image's size"
changed=0
while read -r at _ _; do
  sector=$(((at - 1) / 2352))
  ((sector >= first && sector < first + 2)) || fail "tim-replace changed byte $((at - 1)), in sector $sector"
  changed=$((changed + 1))
done < <(cmp -l "$work/built.bin" "$work/game.bin" || true)
((changed > 0)) || fail "tim-replace changed nothing"
rm -rf "$work/found"
run_hueloft tim-scan "$work/game.cue" --extract "$work/found" >/dev/null
cmp -s "$work/found/$place.tim" "$work/new.tim" || fail "the disc does not hold the new TIM at $place"
# The program with the new TIM in its EXE, built into a disc by vcdxbuild.
cp "$program" "$work/new.exe"
run_hueloft tim-replace "$work/new.exe" --at "${place#SLUS_999.99+}" "$work/new.tim"
mkdir "$work/built-new"
"$fixture" disc "$work/new.exe" "$work/built-new" || fail "cannot build the disc of the new program"
cmp -s "$work/game.bin" "$work/built-new/game.bin" || fail "the changed image is not the one vcdxbuild builds with the new TIM"

step "pcsxr boots the changed disc"
rm -f "$states"/*
poll 60 "state holding the new texture" boots_with "$work/new.tim"
step "disc boot done"
