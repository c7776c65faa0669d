#!/usr/bin/env bash
# Drives Hueloft's windowed Windows program, from the unpacked zip, under Wine
# on the X display that xvfb-run gives it: real clicks and keys (xdotool), with
# the Linux program as the reference. One case a run:
#   geometry  the window started without arguments: its client size and the
#             place of every control equal the Linux window's
#   get8      a pair typed in as Windows paths, a region typed, "8 bit get"
#             pressed and a name typed into the save dialog, in a folder with
#             a non-ASCII name: the file equals the Linux batch mode's
#   put8      the pair opened by typed paths, a place typed, "Put 8 bit"
#             pressed, a BMP's Windows path typed into the open dialog and
#             "Save !" pressed: the pair equals the Linux batch mode's put
#   savestate the same with emulators' savestates (zstd and xz) in the BMP
#             field: saved back, the Linux batch mode reads its frame buffer
#   view      --view opens both windows; the screen shows the pair's words
#             as the Linux `render` draws them; a drag in the view writes the region
#             fields (read back through the clipboard), a pasted X replaces
#             one, and "8 bit get" of them equals the Linux batch mode's
#   console   `hueloft img-get8 ...` typed into cmd in the zip's folder: the
#             output, the status and the file as on Linux
#   look      --view of a pair, fields typed: screenshots of both windows show
#             the text of every field, label and button about as the Linux
#             windows do (compare_look.py), none missing or cut
# Usage: window_under_wine.sh CASE UNPACKED_DIR WINDOW_PROBE LINUX_HUELOFT WORK_DIR
# Wine keeps its files in $HUELOFT_WINEPREFIX; every Wine process of it ends
# with the case. Each wait has a deadline; a failure leaves a screenshot.
set -euo pipefail
case=${1:?usage: window_under_wine.sh CASE UNPACKED_DIR WINDOW_PROBE LINUX_HUELOFT WORK_DIR}
unpacked=$2 probe=$3 linux=$4 work=$5
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_run="$root/cmake/wine-run.sh"
export WINEPREFIX=${HUELOFT_WINEPREFIX:?the Wine prefix of these tests}
wineserver=/usr/lib/wine/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)

rm -rf "$work"
mkdir -p "$work"
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill $(jobs -p) 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "FAILED ($case): $*" >&2
  import -window root "$work/failure.png" 2>/dev/null && echo "screen: $work/failure.png" >&2
  for log in "$work"/*.log; do
    [[ -s $log ]] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# Polls a command until it succeeds, for at most SECONDS.
within() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
probe() { "$wine_run" "$probe" "$@"; }
# A path as Windows programs under Wine see it: drive Z: is the root.
windows_path() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

# The main window's title: "Hueloft" until a pair is loaded, then the pair's name after it.
main_title="Hueloft|Hueloft - *"
# The layout's places (client coordinates of the main window) that the cases
# click: the geometry case checks them against the Linux window.
path_bmp="200 60" path_dib="200 92" but_ok="416 76" but_save="508 24"
pal_x="112 148" pal_y="112 180" img_x="296 148" img_y="296 188" img_w="296 228" img_h="296 268" img_get8="408 232" img_put8="408 148"

# Clicks at a place ("X Y") of the main window's client area.
main_click() {  # place
  local x y
  read -r x y <<<"$1"
  xdotool mousemove --sync $((main_x + x)) $((main_y + y)) click 1
}
type_into() {  # place text: the field's text replaced
  main_click "$1"
  xdotool key ctrl+a type --delay 20 "$2"
}

# Starts the Windows program in a folder and waits for its main window.
# Wine hands no QT_ variable of Linux to Windows programs, so WINDOWS_QT_ENV
# ("NAME=VALUE") is set by cmd, which then starts the program.
start_windows_program() {  # folder args...
  local folder=$1
  shift
  if [[ -n ${WINDOWS_QT_ENV:-} ]]; then
    (cd "$folder" && exec "$wine_run" cmd /c "set $WINDOWS_QT_ENV&& $(windows_path "$unpacked/hueloft.exe")" "$@")
  else
    (cd "$folder" && exec "$wine_run" "$unpacked/hueloft.exe" "$@")
  fi >"$work/hueloft.log" 2>&1 &
  local found
  found=$(probe wait "$main_title" 90) || fail "the main window did not open"
  read -r main_x main_y main_w main_h <<<"$found"
}

# A file dialog titled TITLE: waits for it, types a name into its focused
# name field, presses Return and waits for it to close.
answer_dialog() {  # title name
  local found
  found=$(probe wait "$1" 30) || fail "no dialog \"$1\"; windows open: $(probe titles | tr '\n' '|')"
  local dx dy dw dh
  read -r dx dy dw dh <<<"$found"
  # Keys go to the window under the pointer on a display without a window manager.
  xdotool mousemove --sync $((dx + dw / 2)) $((dy + 10))
  xdotool type --delay 20 "$2"
  xdotool key Return
  probe gone "$1" 20 || fail "the dialog \"$1\" stayed open"
  # Wine unmaps its X window a little later; till then it takes the clicks.
  x_window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
  within 20 x_window_gone "$1" || fail "the dialog \"$1\" stayed on the X display"
  probe wait "$main_title" 20 >/dev/null || fail "the main window takes no input after the dialog \"$1\""
}

# The save dialog: a name typed, and the file awaited in the folder it lands in.
save_as() {  # file name, folder
  answer_dialog "Save As" "$1"
  within 20 test -s "$2/$1" || fail "$1 was not written; windows open: $(probe titles | tr '\n' '|')"
}

# A random 1024 x 512 frame buffer as a BMP pair, made by the Linux program.
make_pair() {
  mkdir -p "$work/data"
  head -c $((1024 * 512 * 2)) /dev/urandom >"$work/data/vram.bin"
  "$linux" convert --bmp "$work/data/vram.bin" "$work/data/vram.bmp" >/dev/null
  pair_windows=$(windows_path "$work/data/vram.bmp")
}

linux_get8() {  # x y w h out
  "$linux" img-get8 --bmp "$work/data/vram.bmp" --x "$1" --y "$2" --w "$3" --h "$4" "$5" >/dev/null
}

# ---- geometry ---------------------------------------------------------------

# "X Y W H" of every visible window inside X window TOP, relative to it, sorted.
linux_children() {
  local top=$1 id
  local -a origin
  origin=($(xwininfo -id "$top" | sed -n 's/^ *Absolute upper-left [XY]: *//p'))
  xwininfo -tree -id "$top" | sed -n 's/^ *\(0x[0-9a-f]*\) .*$/\1/p' | while read -r id; do
    local info
    info=$(xwininfo -id "$id")
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    local x y w h
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    h=$(sed -n 's/^ *Height: *//p' <<<"$info")
    echo "$((x - origin[0])) $((y - origin[1])) $w $h"
  done | sort
}

case_geometry() {
  # Every widget a window of its own, which the X and Windows tools list.
  # The Linux window first, on this display.
  QT_USE_NATIVE_WINDOWS=1 QT_QPA_PLATFORM=xcb "$linux" >"$work/linux.log" 2>&1 &
  local linux_pid=$! top
  top=$(timeout 30 xdotool search --sync --onlyvisible --name '^Hueloft$' | head -n 1) || fail "no Linux window"
  local linux_size
  linux_size=$(xwininfo -id "$top" | sed -n 's/^ *\(Width\|Height\): *//p' | paste -sd' ')
  linux_children "$top" >"$work/linux-controls.txt"
  kill "$linux_pid"
  wait "$linux_pid" 2>/dev/null || true
  [[ $(wc -l <"$work/linux-controls.txt") -ge 40 ]] || fail "the Linux window shows only $(wc -l <"$work/linux-controls.txt") controls"

  WINDOWS_QT_ENV=QT_USE_NATIVE_WINDOWS=1 start_windows_program "$work"
  [[ "$main_w $main_h" == "$linux_size" ]] || fail "client area $main_w x $main_h, the Linux window's $linux_size"
  same_controls() {
    probe children Hueloft | sort >"$work/windows-controls.txt"
    cmp -s "$work/linux-controls.txt" "$work/windows-controls.txt"
  }
  within 20 same_controls ||
    fail "controls differ (Linux <, Windows >):
$(diff "$work/linux-controls.txt" "$work/windows-controls.txt")"
  # The places the other cases click are inside controls of that size.
  local place
  for place in "$path_bmp" "$path_dib" "$but_ok" "$img_x" "$img_y" "$img_w" "$img_h" "$img_get8" "$img_put8" "$but_save"; do
    awk -v p="$place" 'BEGIN { split(p, q, " ") } $1 < q[1] && q[1] < $1 + $3 && $2 < q[2] && q[2] < $2 + $4 && $3 < 300 { f = 1 }
      END { exit !f }' "$work/linux-controls.txt" || fail "no control at $place"
  done
  echo "client area $main_w x $main_h and $(wc -l <"$work/windows-controls.txt") controls as on Linux"
}

# ---- get8 -------------------------------------------------------------------

case_get8() {
  make_pair
  # The save dialog opens in the program's folder, named beyond ASCII.
  local folder="$work/Ausgabe ü 日本"
  mkdir -p "$folder"
  start_windows_program "$folder"
  type_into "$path_bmp" "$pair_windows"
  type_into "$path_dib" "$pair_windows.dib"
  main_click "$but_ok"
  type_into "$img_x" 36
  type_into "$img_y" 17
  type_into "$img_w" 64
  type_into "$img_h" 40
  main_click "$img_get8"
  save_as cut8.bmp "$folder"
  linux_get8 36 17 64 40 "$work/expected.bmp"
  cmp "$folder/cut8.bmp" "$work/expected.bmp" || fail "the window's cut differs from the batch mode's"
  echo "8 bit get by clicks and keys equals the Linux batch output ($(stat -c %s "$work/expected.bmp") bytes)"
}

# ---- put8 -------------------------------------------------------------------

# The piece that the puts write in: a region of another random frame buffer,
# as an 8-bit BMP, 48 x 30 words.
make_piece() {
  head -c $((1024 * 512 * 2)) /dev/urandom >"$work/other.bin"
  "$linux" img-get8 --bmp "$work/other.bin" --x 100 --y 200 --w 48 --h 30 "$work/piece.bmp" >/dev/null
}

# In the window: the file typed into the BMP field (and a DIB path, if given)
# opened with OK, the piece put at 21, 9 with "Put 8 bit" through the open
# dialog, and all saved with "Save !".
window_put8() {  # bmp_path [dib_path]
  type_into "$path_bmp" "$(windows_path "$1")"
  if [[ -n ${2:-} ]]; then type_into "$path_dib" "$(windows_path "$2")"; fi
  main_click "$but_ok"
  type_into "$img_x" 21
  type_into "$img_y" 9
  type_into "$img_w" 48
  type_into "$img_h" 30
  main_click "$img_put8"
  answer_dialog "Open" "$(windows_path "$work/piece.bmp")"
  main_click "$but_save"
}

case_put8() {
  make_pair
  make_piece
  # What the batch mode makes of the same put.
  mkdir -p "$work/expected"
  cp "$work/data/vram.bmp" "$work/data/vram.bmp.dib" "$work/expected/"
  "$linux" img-put8 --bmp "$work/expected/vram.bmp" --x 21 --y 9 --w 48 --h 30 "$work/piece.bmp" >/dev/null

  start_windows_program "$work"
  window_put8 "$work/data/vram.bmp" "$work/data/vram.bmp.dib"
  same_pair() {
    cmp -s "$work/data/vram.bmp" "$work/expected/vram.bmp" && cmp -s "$work/data/vram.bmp.dib" "$work/expected/vram.bmp.dib"
  }
  within 20 same_pair || fail "the pair saved after the put differs from the batch mode's; windows open: $(probe titles | tr '\n' '|')"
  echo "8 bit put by clicks and keys, then \"Save !\": the pair equals the Linux batch mode's"
}

# ---- savestate ----------------------------------------------------------------

# An emulator's savestate in the BMP field: opened, a put by clicks and keys,
# saved back by "Save !" in its own form (compressed by the Windows build's
# libzstd or liblzma) and read again by the Linux batch mode: its frame buffer
# equals that of the same put by the Linux batch mode.
case_savestate() {
  make_pair
  make_piece
  local state kind
  for kind in DuckStationZstd DuckStationXz; do
    state="$work/data/$kind.state"
    cp "$root/fuzz/state_corpus/$kind" "$state"
    # Random words in the whole frame buffer, put by the batch mode.
    "$linux" img-get15 --bmp "$work/data/vram.bmp" --x 0 --y 0 --w 1024 --h 512 "$work/whole15.bmp" >/dev/null
    "$linux" img-put15 --bmp "$state" --x 0 --y 0 "$work/whole15.bmp" >/dev/null
    mkdir -p "$work/expected"
    cp "$state" "$work/expected/"
    "$linux" img-put8 --bmp "$work/expected/$kind.state" --x 21 --y 9 --w 48 --h 30 "$work/piece.bmp" >/dev/null
    "$linux" convert --bmp "$work/expected/$kind.state" "$work/expected/$kind.bin" >/dev/null

    start_windows_program "$work"
    window_put8 "$state"
    saved() { "$linux" convert --bmp "$state" "$work/$kind.bin" >/dev/null 2>&1 && cmp -s "$work/$kind.bin" "$work/expected/$kind.bin"; }
    within 20 saved || fail "the $kind state saved by the window does not hold the batch mode's frame buffer; windows open: $(probe titles | tr '\n' '|')"
    "$wineserver" -k 2>/dev/null || true
    # A state is never read as a pair: the window wrote no DIB beside it.
    [[ ! -e $state.dib ]] || fail "the window wrote $state.dib beside the state"
  done
  echo "DuckStation states (zstd, xz): opened, put into by clicks and saved back; the Linux batch mode reads the frame buffer of its own put"
}

# ---- view -------------------------------------------------------------------

clipboard() { xclip -o -selection clipboard 2>/dev/null; }
# xclip stays to serve what it put there: away from the script's output.
to_clipboard() { printf '%s' "$1" | xclip -i -selection clipboard >/dev/null 2>&1; }
# A field's text, copied with Ctrl+C in the window and read from X's clipboard.
copy_field() {  # place
  to_clipboard nothing
  main_click "$1"
  xdotool key ctrl+a ctrl+c
  changed() { [[ $(clipboard) != nothing ]]; }
  within 10 changed || fail "Ctrl+C put nothing on the clipboard"
  clipboard
}

case_view() {
  make_pair
  start_windows_program "$work" --view "$pair_windows"
  local found view_x view_y view_w view_h
  found=$(probe wait "Hueloft view - vram.bmp" 30) || fail "the view window did not open with the pair"
  read -r view_x view_y view_w view_h <<<"$found"
  # A drag of 80 x 50 view pixels from the middle of the view: at 1x in mode
  # "15 bit" a view pixel is a word, so the region is 80 x 50 words.
  local from_x=$((view_x + view_w / 2 - 40)) from_y=$((view_y + view_h / 2 - 25))
  xdotool mousemove --sync $from_x $from_y mousedown 1
  xdotool mousemove --sync $((from_x + 40)) $((from_y + 25))
  xdotool mousemove --sync $((from_x + 79)) $((from_y + 49)) mouseup 1
  local x y w h
  x=$(copy_field "$img_x")
  y=$(copy_field "$img_y")
  w=$(copy_field "$img_w")
  h=$(copy_field "$img_h")
  [[ "$w $h" == "80 50" ]] || fail "the drag wrote W=$w H=$h, not 80 x 50"
  # The drag ties a screen pixel to a word: beside the dragged region (which
  # the view marks) the screen shows the words as the Linux render draws them.
  import -window root -crop "80x50+$((from_x + 120))+$from_y" +repage "$work/screen.png"
  "$linux" render --bmp "$work/data/vram.bmp" --mode 15 --x $((x + 120)) --y "$y" --w 80 --h 50 \
    "$work/rendered.png" >/dev/null
  local differing
  differing=$(compare -metric AE "$work/screen.png" "$work/rendered.png" null: 2>&1) || true
  [[ $differing == 0 ]] || fail "the view shows $differing of 4000 pixels unlike the Linux render (screen.png, rendered.png)"
  # The view's frame and tool bar stand between the client area and word 0, 0.
  local left=$((from_x - view_x)) top=$((from_y - view_y))
  ((x <= left && x >= left - 20 && y <= top && y >= top - 80)) ||
    fail "the drag from $left, $top wrote X=$x Y=$y"
  # A value pasted from the clipboard replaces X.
  to_clipboard 16
  main_click "$img_x"
  xdotool key ctrl+a ctrl+v
  main_click "$img_get8"
  save_as drag8.bmp "$work"
  linux_get8 16 "$y" 80 50 "$work/expected.bmp"
  cmp "$work/drag8.bmp" "$work/expected.bmp" || fail "the cut of the dragged region differs from the batch mode's"
  echo "the view shows the words as rendered on Linux; the drag wrote $x, $y, $w x $h; with X pasted the cut equals the Linux batch output"
}

# ---- console ----------------------------------------------------------------

# `hueloft ...` typed into cmd in the zip's folder: cmd runs the console twin
# hueloft.com, waits for it and gets its output and status.
case_console() {
  make_pair
  local out_windows
  out_windows=$(windows_path "$work/cmd8.bmp")
  printf '%s\r\n' '@echo off' "cd /d \"$(windows_path "$unpacked")\"" \
    "hueloft img-get8 --bmp \"$pair_windows\" --x 3 --y 4 --w 8 --h 2 \"$out_windows\"" 'echo status %ERRORLEVEL%' \
    "hueloft img-get8 --bmp \"$pair_windows.missing\" \"$out_windows\"" 'echo status %ERRORLEVEL%' 'exit /b 0' \
    >"$work/typed.bat"
  "$wine_run" cmd /c "$(windows_path "$work/typed.bat")" >"$work/cmd.log" 2>&1 || fail "cmd failed"
  local statuses
  statuses=$(tr -d '\r' <"$work/cmd.log" | sed -n 's/^status //p' | paste -sd' ')
  [[ $statuses == "0 1" ]] || fail "cmd saw the statuses '$statuses', not '0 1'"
  grep -q "^hueloft: .*vram.bmp.missing" "$work/cmd.log" || fail "no message for the missing pair in cmd"
  linux_get8 3 4 8 2 "$work/expected.bmp"
  cmp "$work/cmd8.bmp" "$work/expected.bmp" || fail "the cut typed in cmd differs from the Linux batch mode's"
  echo "typed in cmd: the cut equals the Linux batch output, statuses $statuses"
}

# ---- look -------------------------------------------------------------------

# The same state in both builds: the pair opened with --view by its name in
# its folder (so the BMP and DIB fields read alike), palette and region typed.
look_type_fields() {
  type_into "$pal_x" 0
  type_into "$pal_y" 480
  type_into "$img_x" 36
  type_into "$img_y" 17
  type_into "$img_w" 64
  type_into "$img_h" 40
  # The pointer away from every control: no hover marks.
  xdotool mousemove 0 0
  sleep 1
}

# A screenshot of the screen area "X Y W H".
shot() {  # area out.png
  local x y w h
  read -r x y w h <<<"$1"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

case_look() {
  make_pair
  # Linux first, each widget a window of its own for the list of controls.
  (cd "$work/data" && QT_USE_NATIVE_WINDOWS=1 QT_QPA_PLATFORM=xcb exec "$linux" --view vram.bmp) >"$work/linux.log" 2>&1 &
  local linux_pid=$! id main_id="" view_id=""
  two_windows() { [[ $(xdotool search --onlyvisible --name '^Hueloft' 2>/dev/null | wc -l) -ge 2 ]]; }
  within 30 two_windows || fail "the Linux windows did not open"
  for id in $(xdotool search --onlyvisible --name '^Hueloft'); do
    if xdotool getwindowname "$id" | grep -q '^Hueloft view'; then view_id=$id; else main_id=$id; fi
  done
  area_of() {  # X window: "X Y W H" of its client area on the screen
    xwininfo -id "$1" | sed -n 's/^ *\(Absolute upper-left [XY]\|Width\|Height\): *//p' | paste -sd' '
  }
  local linux_main linux_view
  linux_main=$(area_of "$main_id")
  read -r main_x main_y _ _ <<<"$linux_main"
  look_type_fields
  linux_main=$(area_of "$main_id") linux_view=$(area_of "$view_id")
  shot "$linux_main" "$work/linux-main.png"
  shot "$linux_view" "$work/linux-view.png"
  linux_children "$main_id" >"$work/main-controls.txt"
  linux_children "$view_id" >"$work/view-controls.txt"
  kill "$linux_pid"
  wait "$linux_pid" 2>/dev/null || true

  WINDOWS_QT_ENV=QT_USE_NATIVE_WINDOWS=1 start_windows_program "$work/data" --view vram.bmp
  local windows_view
  windows_view=$(probe wait "Hueloft view - vram.bmp" 30) || fail "the view window did not open with the pair"
  look_type_fields
  shot "$main_x $main_y $main_w $main_h" "$work/windows-main.png"
  shot "$windows_view" "$work/windows-view.png"
  # The main window stands in pixels; the view's tool rows are laid out by
  # fonts, which differ between the systems: its controls are paired in order.
  probe children "Hueloft view - vram.bmp" >"$work/view-windows-controls.txt"
  local window
  for window in main view; do
    "$root/tests/wine/compare_look.py" "$work/linux-$window.png" "$work/windows-$window.png" \
      "$work/$window-controls.txt" $([[ $window == view ]] && echo "$work/view-windows-controls.txt") \
      >"$work/$window-look.txt" ||
      fail "the $window window does not read as on Linux ($work/linux-$window.png, $work/windows-$window.png):
$(cat "$work/$window-look.txt")"
    echo "$window window: $(tail -n 1 "$work/$window-look.txt")"
  done
}

# Wine's own start-up in a new prefix, once before the cases.
# Wine has no Arial: its GDI draws Liberation Sans when asked for it, but does
# not list an "Arial" family, so Qt picks another face from its list, one in
# which the fields draw no text. Windows always has Arial; the prefix names
# the metric-compatible Liberation Sans in its place, as Windows would show it.
case_prefix() {
  "$wine_run" wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot failed"
  "$wine_run" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d "Liberation Sans" /f \
    >>"$work/wineboot.log" 2>&1 || fail "the font replacement was not written"
}

if [[ ! -x $linux ]]; then
  echo "SKIPPED: the Linux program to compare with is not given (configure with -DHUELOFT_LINUX_PROGRAM=...)"
  exit 77
fi
"$wineserver" -k 2>/dev/null || true
case $case in
  prefix | geometry | get8 | put8 | savestate | view | console | look) "case_$case" ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
