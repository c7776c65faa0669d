#!/usr/bin/env bash
# A savestate's round trip through Debian's Mednafen, with our program as its
# BIOS ROM, on a private virtual X display, its settings in a home of its own.
# The content it wants is a PS-X EXE that only loops (a ROM of zeros would
# run into the place where Mednafen starts the content):
#   1. Mednafen saves slot 0 (F5) once the program has drawn its frame and
#      sent its list; the state is gzip or, with the level set to -1, plain;
#   2. Hueloft reads the frame buffer from it exactly, and `textures --json`
#      gives exactly the textured primitives of the list sent;
#   3. Hueloft puts a picture into the state, in the same container;
#   4. Mednafen loads the edited state (F7) and its screenshot (F9) shows the
#      edit exactly;
#   5. Mednafen saves again, and Hueloft reads the edit back from that state.
# Usage: mednafen_round_trip.sh HUELOFT FIXTURE ROM MEDNAFEN gzip|plain
set -euo pipefail
(($# == 5)) || { echo "usage: $0 HUELOFT FIXTURE ROM MEDNAFEN gzip|plain" >&2; exit 2; }
hueloft=$1 fixture=$2 rom=$3 mednafen=$4 container=$5 emulator=mednafen
# Mednafen looks for a relative ROM path in its own firmware folder.
rom=$(realpath "$rom")
case $container in
  gzip) level=6 magic=(1f 8b) ;;
  plain) level=-1 magic=(4d 44 46 4e 53 56 53 54) ;;  # "MDFNSVST"
  *) echo "$0: the container is gzip or plain, not $container" >&2; exit 2 ;;
esac
source "$(dirname "$0")/round_trip_common.sh"
# The content the emulator wants only loops: what is drawn comes from the ROM.
program=$work/idle.exe
"$fixture" idle "$program"

# Every setting on the command line: the ROM for every region, no sound,
# video fixed (the state's preview picture, and so every offset in it,
# follows it), on-screen messages short.
home=$work/home
mkdir -p "$home"
settings=(
  -psx.bios_na "$rom" -psx.bios_jp "$rom" -psx.bios_eu "$rom"
  -sound 0 -video.driver softfb -video.fs 0 -psx.xscale 1 -psx.yscale 1 -psx.stretch 0 -psx.videoip 0
  -psx.special none -psx.h_overscan 1 -osd.state_display_time 1 -osd.message_display_time 1
  -filesys.state_comp_level "$level"
)
base=$(basename "$program" .exe)
states=$home/.mednafen/mcs shots=$home/.mednafen/snaps
slot="$base.*.mc0"

step "Mednafen runs the ROM"
start_emulator --class mednafen -- env HOME="$home" XDG_CACHE_HOME="$home/.cache" SDL_AUDIODRIVER=dummy "$mednafen" "${settings[@]}" "$program"
save_state F5 "$states" "$slot" "$work/drawn.bin"
starts_with "$state" "${magic[@]}" || fail "Mednafen's state is not $container"

step "Hueloft reads the state"
check_textures "$state"
put_edit "$state"
starts_with "$state" "${magic[@]}" || fail "the edited state is not $container any more"

step "Mednafen loads the edited state"
press F7
shown F9 "$shots" "$work/edited.bin"
mv "$state" "$work/edited.mc0"
save_state F5 "$states" "$slot" "$work/edited.bin"
starts_with "$state" "${magic[@]}" || fail "Mednafen's second state is not $container"
holds_edit "$state"
stop_emulator
step "round trip done"
