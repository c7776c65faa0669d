#!/usr/bin/env bash
# Takes the README's screenshots under a virtual X display: the main window
# alone, and both windows on the sample frame buffer that
# docs/sample/make_sample_vram.py draws. Needs Xvfb, xdotool and ImageMagick
# (scripts/install-deps.sh installs them) and a built Hueloft.
# Usage: docs/make_screenshots.sh [BUILD_DIR] (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)  # absolute: the view is started from another folder
hueloft="$build/window/hueloft"
[[ -x "$hueloft" ]] || { echo "build first: $hueloft is missing" >&2; exit 1; }

work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
python3 "$root/docs/sample/make_sample_vram.py" "$work/vram"

# Without a window manager the windows stand exactly where they place
# themselves: the main window's client area at 205, 108.
main_x=205 main_y=108
at() { echo $((main_x + $1)) $((main_y + $2)); }
type_into() {  # field position (client coordinates), text
  xdotool mousemove $(at "$1" "$2") click 1 key ctrl+a type "$3"
}

# shown NAME: waits (up to 30 s) until a window of that name is on the
# screen, and a moment more for it to be painted: a busy machine is slow.
shown() { xdotool search --sync --onlyvisible --name "$1" >/dev/null; sleep 1; }

"$hueloft" >/dev/null 2>&1 &
timeout 30 bash -c "$(declare -f shown); shown '^Hueloft$'"
import -window root -crop 567x303+${main_x}+${main_y} +repage "$root/docs/hueloft-window.png"
kill %2; wait %2 2>/dev/null || true

cd "$work"
"$hueloft" --view vram.bmp >/dev/null 2>&1 &
timeout 30 bash -c "$(declare -f shown); shown '^Hueloft view - vram.bmp$'"
# The view first: 4-bit words at 3x.
view_x=$((main_x + 567 + 8))
xdotool mousemove $((view_x + 76)) $((main_y + 17)) click 1 sleep 0.3 key Down Down Return
xdotool mousemove $((view_x + 185)) $((main_y + 17)) click 1 key ctrl+a type 3
xdotool key Return Tab
# Then the palette line of the tiles, Use Palette, and one 16 x 16 tile as the
# region: the view brings it into sight.
type_into 112 148 0
type_into 112 180 480
xdotool mousemove $(at 464 106) click 1
type_into 296 148 520
type_into 296 188 16
type_into 296 228 4
type_into 296 268 16
sleep 0.5
xdotool mousemove $((view_x + 330)) $((main_y + 330))
sleep 0.5
import -window root -crop 1440x$((900 - main_y))+0+${main_y} +repage "$work/both.png"
convert "$work/both.png" -crop "$((1440 - main_x))x$((900 - main_y))+${main_x}+0" +repage "$root/docs/hueloft-view.png"

# Then the view as an editor: Transparent ticked, the tile copied and pasted
# two tiles to the right, so that Undo names the step.
xdotool mousemove $((view_x + 14)) $((main_y + 45)) click 1
xdotool mousemove $((view_x + 330)) $((main_y + 330)) click 1 key ctrl+c
type_into 296 148 528
xdotool mousemove $((view_x + 330)) $((main_y + 330)) click 1 key ctrl+v
sleep 0.5
xdotool mousemove $((view_x + 420)) $((main_y + 200))
sleep 0.5
# The view's client area; its frame's height is unknown without a window manager.
view_width=$((1440 - view_x))
import -window root -crop ${view_width}x520+${view_x}+${main_y} +repage "$root/docs/hueloft-view-edit.png"
echo "wrote docs/hueloft-window.png, docs/hueloft-view.png and docs/hueloft-view-edit.png"
