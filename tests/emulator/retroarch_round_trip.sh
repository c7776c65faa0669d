#!/usr/bin/env bash
# A savestate's round trip through Debian's RetroArch with the Beetle PSX
# core, with our program as the console's BIOS ROM, on a private virtual X
# display, its settings in a home of its own. The content it wants is a PS-X
# EXE that only loops, so what is drawn comes from the ROM:
#   1. RetroArch saves slot 0 (F2) once the program has drawn its frame and
#      sent its list; the state is RZIP or, with compression off, plain;
#   2. Hueloft reads the frame buffer from it exactly, and `textures --json`
#      gives exactly the textured primitives of the list sent;
#   3. Hueloft puts a picture into the state, in the same container;
#   4. RetroArch loads the edited state (F4) and its screenshot (F8) shows
#      the edit exactly;
#   5. RetroArch saves again, and Hueloft reads the edit back from that state.
# Usage: retroarch_round_trip.sh HUELOFT FIXTURE ROM RETROARCH CORE INFO_DIR rzip|plain
set -euo pipefail
(($# == 7)) || { echo "usage: $0 HUELOFT FIXTURE ROM RETROARCH CORE INFO_DIR rzip|plain" >&2; exit 2; }
hueloft=$1 fixture=$2 rom=$3 retroarch=$4 core=$5 info=$6 container=$7 emulator=retroarch
rom=$(realpath "$rom")
case $container in
  rzip) compression=true magic=(23 52 5a 49 50 76 01 23) ;;  # "#RZIPv\1#"
  plain) compression=false magic=(52 41 53 54 41 54 45) ;;    # "RASTATE"
  *) echo "$0: the container is rzip or plain, not $container" >&2; exit 2 ;;
esac
source "$(dirname "$0")/round_trip_common.sh"
# The content the emulator wants only loops: what is drawn comes from the ROM.
program=$work/idle.exe
"$fixture" idle "$program"

# The core reads the ROM under each region's name from the system folder.
# Without the core's info file RetroArch says the core cannot save states.
home=$work/home
system=$home/system states=$home/states shots=$home/shots
mkdir -p "$system" "$states" "$shots" "$home/.config" "$home/run"
chmod 700 "$home/run"
for name in scph5500 scph5501 scph5502; do cp "$rom" "$system/$name.bin"; done
cat >"$home/retroarch.cfg" <<CFG
system_directory = "$system"
savestate_directory = "$states"
savefile_directory = "$states"
screenshot_directory = "$shots"
libretro_info_path = "$info"
libretro_directory = "$(dirname "$core")"
core_info_cache_enable = "false"
config_save_on_exit = "false"
savestate_file_compression = "$compression"
savestate_thumbnail_enable = "false"
savestate_auto_save = "false"
savestate_auto_load = "false"
sort_savestates_enable = "false"
sort_savefiles_enable = "false"
video_driver = "gl"
video_fullscreen = "false"
video_gpu_screenshot = "false"
video_font_enable = "false"
pause_nonactive = "false"
audio_driver = "null"
audio_enable = "false"
input_driver = "x"
network_cmd_enable = "false"
CFG
state_name="$(basename "$program" .exe).state"

step "RetroArch runs the ROM"
# Every file it writes stays in that home (Mesa's shader cache too).
start_emulator --class retroarch -- env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_RUNTIME_DIR="$home/run" "$retroarch" --config "$home/retroarch.cfg" -L "$core" "$program"
save_state F2 "$states" "$state_name" "$work/drawn.bin"
starts_with "$state" "${magic[@]}" || fail "RetroArch's state is not $container"

step "Hueloft reads the state"
check_textures "$state"
put_edit "$state"
starts_with "$state" "${magic[@]}" || fail "the edited state is not $container any more"

step "RetroArch loads the edited state"
press F4
shown F8 "$shots" "$work/edited.bin"
mv "$state" "$work/edited.state"
save_state F2 "$states" "$state_name" "$work/edited.bin"
starts_with "$state" "${magic[@]}" || fail "RetroArch's second state is not $container"
holds_edit "$state"
stop_emulator
step "round trip done"
