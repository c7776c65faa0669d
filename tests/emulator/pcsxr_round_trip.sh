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

# pcsxr's settings in a home of its own: the built-in BIOS and a real plugin
# on every line. The GPU plugin draws the frame buffer with glDrawPixels
# (fix 2: exact, where its texture path shifts positions within each 256-word
# block), at the shown area's own size so one word is one screen pixel.
home=$work/home
mkdir -p "$home/.pcsxr/plugins" "$home/.pcsxr/memcards" "$home/.pcsxr/bios" "$home/.pcsxr/sstates"
cat >"$home/.pcsxr/pcsxr.cfg" <<EOF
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
EOF
# The plugin reads its settings from its working folder, lines after the first.
cat >"$home/.pcsxr/plugins/gpuPeopsMesaGL.cfg" <<EOF

ResX = $shown_w
ResY = $shown_h
KeepRatio = 0
TexFilter = 0
ScanLines = 0
ScreenSmoothing = 0
ShowFPS = 0
OffscreenDrawing = 4
UseFixes = 1
CfgFixes = 2
EOF
states=$home/.pcsxr/sstates

# start_pcsxr [ARGS...]: runs pcsxr on the program and waits for its window.
start_pcsxr() {
  start_emulator --name '^PCSXR$' -- env HOME="$home" XDG_CACHE_HOME="$home/.cache" SDL_AUDIODRIVER=dummy "$pcsxr" -nogui "$@" "$program"
}
# shows FRAME.bin: the window shows the frame buffer's shown area, exactly.
shows() {
  timeout 10 import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2>/dev/null || return 1
  "$fixture" screen "$work/shot.ppm" "$1" 2>"$work/why" && return 0
  mv "$work/shot.ppm" "$work/mismatch.ppm"
  return 1
}
# save_slot1: F1 saves slot 1. The pad plugin keeps one key event a frame,
# so a press and a release sent together would lose the press: the key is
# held until the state is there, whole (gzip's trailer comes last).
save_slot1() {
  state=
  saved() { state=$(find "$states" -name '*.000' | head -n 1) && [[ -n $state ]] && gzip -t "$state" 2>/dev/null; }
  timeout 10 xdotool windowfocus --sync "$window" keydown F1 || fail "cannot press F1 in pcsxr's window"
  poll 30 "saved state" saved
  xdotool keyup F1
  stop_emulator
}

step "pcsxr runs the program"
start_pcsxr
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
start_pcsxr -load 1
poll 30 "edit on the screen" shows "$work/edited.bin"
mv "$state" "$work/edited.000"
save_slot1

step "Hueloft reads the edit back"
run_hueloft convert --bmp "$state" "$work/got.bin"
same "$work/got.bin" "$work/edited.bin" "pcsxr's second state does not hold the edit"
holds_edit "$state"
step "round trip done"
