#!/usr/bin/env bash
# A savestate's round trip through a real emulator, Debian's pcsxr with its
# built-in BIOS, on a private virtual X display:
#   1. our program draws a pattern and a palette line and shows them, uploads
#      a texture and palettes and sends a drawing list through an ordering
#      table by DMA; the screen shows the frame exactly; pcsxr saves a state;
#   2. Hueloft reads the pattern, the palette line and the whole frame buffer
#      from the state, exactly, and `textures --json` gives exactly the
#      textured primitives of the list sent;
#   3. Hueloft puts a picture into the state, leaving every other byte as it
#      was;
#   4. pcsxr loads the edited state at start-up and shows the edit exactly;
#   5. pcsxr saves again, and Hueloft reads the edit back from that state.
# Every wait polls for what it waits for, with a deadline. pcsxr ignores
# SIGTERM, so it is ended with SIGKILL, by its process id.
# Usage: pcsxr_round_trip.sh HUELOFT FIXTURE PROGRAM.exe PCSXR PLUGIN_DIR
set -euo pipefail
(($# == 5)) || { echo "usage: $0 HUELOFT FIXTURE PROGRAM.exe PCSXR PLUGIN_DIR" >&2; exit 2; }
hueloft=$1 fixture=$2 program=$3 pcsxr=$4 plugins=$5 emulator=pcsxr
source "$(dirname "$0")/round_trip_common.sh"
same() { cmp -s "$1" "$2" || fail "$3"; }

source "$(dirname "$0")/pcsxr_setup.sh"

step "pcsxr runs the program"
start_pcsxr "$program"
poll 30 "pattern on the screen" shows "$work/drawn.bin"
save_slot1
cp "$state" "$work/first.000"

step "Hueloft reads the state"
run_hueloft convert --bmp "$state" "$work/got.bin"
same "$work/got.bin" "$work/drawn.bin" "the state's frame buffer is not the one drawn"
region=(--x "$pattern_x" --y "$pattern_y" --w "$pattern_w" --h "$pattern_h")
run_hueloft img-get15 --bmp "$state" "${region[@]}" "$work/got.bmp"
run_hueloft img-get15 --bmp "$work/drawn.bin" "${region[@]}" "$work/want.bmp"
same "$work/got.bmp" "$work/want.bmp" "img-get15 reads another pattern from the state"
run_hueloft pal-get8 --bmp "$state" --pal-x "$palette_x" --pal-y "$palette_y" "$work/got.pal"
run_hueloft pal-get8 --bmp "$work/drawn.bin" --pal-x "$palette_x" --pal-y "$palette_y" "$work/want.pal"
same "$work/got.pal" "$work/want.pal" "pal-get8 reads another palette line from the state"
check_textures "$state"

step "Hueloft puts a picture into the state"
put_edit "$state"
# Everything but the frame buffer stays: the whole data, decompressed, differs
# only inside the frame buffer's 1 MiB (from 0x29B749).
gzip -dc "$work/first.000" >"$work/first.data"
gzip -dc "$state" >"$work/edited.data"
fb_start=$((0x29B749)) fb_end=$((0x29B749 + 0x100000))
[[ $(stat -c %s "$work/first.data") == $(stat -c %s "$work/edited.data") ]] || fail "the edit changed the state's size"
while read -r at _ _; do
  ((at - 1 >= fb_start && at - 1 < fb_end)) || fail "the edit changed byte $((at - 1)) outside the frame buffer"
done < <(cmp -l "$work/first.data" "$work/edited.data" || true)

step "pcsxr loads the edited state"
start_pcsxr -load 1 "$program"
poll 30 "edit on the screen" shows "$work/edited.bin"
mv "$state" "$work/edited.000"
save_slot1

step "Hueloft reads the edit back"
run_hueloft convert --bmp "$state" "$work/got.bin"
same "$work/got.bin" "$work/edited.bin" "pcsxr's second state does not hold the edit"
holds_edit "$state"
step "round trip done"
