# What the round trips through pcsxr, Mednafen and RetroArch share (sourced,
# after setting $hueloft, $fixture and $emulator, the emulator's name): a work
# folder removed at the end, the emulator ended by its process id on every
# exit, a private virtual X display, keys sent to the emulator's window,
# polls with deadlines, and the checks of what Hueloft reads and writes.

work=$(mktemp -d)
xvfb_pid= emulator_pid= window=
stop_emulator() {
  [[ -n $emulator_pid ]] || return 0
  kill -KILL "$emulator_pid" 2>/dev/null || true
  wait "$emulator_pid" 2>/dev/null || true
  emulator_pid=
}
finish() {
  stop_emulator
  [[ -z $xvfb_pid ]] || { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

started=$SECONDS
step() { echo "== $((SECONDS - started)) s: $*"; }
fail() {
  echo "FAILED: $*" >&2
  [[ ! -s $work/why ]] || sed 's/^/  /' "$work/why" >&2
  if [[ -f $work/mismatch.ppm ]]; then
    cp "$work/mismatch.ppm" "$PWD/${emulator}_round_trip_shot.ppm"
    echo "the last screenshot that did not match: $PWD/${emulator}_round_trip_shot.ppm" >&2
  fi
  if [[ -s $work/emulator.log ]]; then
    echo "$emulator printed (the end):" >&2
    tail -n 40 "$work/emulator.log" | sed 's/^/  /' >&2
  fi
  exit 1
}
# poll SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; at the
# deadline the failure tells what the last try left in $work/why.
poll() {
  local seconds=$1 what=$2 deadline=$((SECONDS + $1))
  shift 2
  rm -f "$work/why" "$work/mismatch.ppm"
  until "$@"; do
    ((SECONDS < deadline)) || fail "no $what within $seconds s"
    [[ -z $emulator_pid ]] || kill -0 "$emulator_pid" 2>/dev/null || fail "$emulator ended while waiting for $what"
    sleep 0.1
  done
  rm -f "$work/why" "$work/mismatch.ppm"
}
run_hueloft() { "$hueloft" "$@" || fail "hueloft $* failed"; }

# The frame buffers the program draws and the edit makes, and their layout.
eval "$("$fixture" frames "$work")"

step "virtual display"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
display_ready() { [[ -s $work/display ]] && xdpyinfo -display ":$(<"$work/display")" >/dev/null 2>&1; }
poll 20 "X display" display_ready
export DISPLAY=:$(<"$work/display")

# start_emulator XDOTOOL_SEARCH_ARGS -- COMMAND...: runs the emulator with its
# output in $work/emulator.log and waits for its window.
start_emulator() {
  local search=()
  while [[ $1 != -- ]]; do search+=("$1"); shift; done
  shift
  "$@" >"$work/emulator.log" 2>&1 &
  emulator_pid=$!
  find_window() { window=$(timeout 10 xdotool search --onlyvisible "${search[@]}" 2>/dev/null | head -n 1) && [[ -n $window ]]; }
  poll 30 "$emulator window" find_window
}
# press KEY: Mednafen and RetroArch read the keyboard once a frame, so the
# key is held a few frames, after the window has the focus.
press() {
  timeout 10 xdotool windowfocus --sync "$window" || fail "cannot focus $emulator's window"
  sleep 0.2
  xdotool keydown "$1" && sleep 0.15 && xdotool keyup "$1" || fail "cannot press $1 in $emulator's window"
}
# A file the emulator is writing is whole once its size stays put.
settled() {
  [[ -s $1 ]] || return 1
  local size
  size=$(stat -c %s "$1")
  sleep 0.3
  [[ $(stat -c %s "$1") == "$size" ]]
}
# holds STATE FRAME.bin: Hueloft reads the state whole and its frame buffer
# is FRAME's.
holds() {
  settled "$1" || return 1
  "$hueloft" convert --bmp "$1" "$work/got.bin" 2>"$work/why" || return 1
  cmp -s "$work/got.bin" "$2" || { echo "its frame buffer is not the one wanted" >"$work/why"; return 1; }
}
# save_state KEY DIR GLOB FRAME.bin: presses KEY until the emulator has
# written a state named GLOB in DIR holding FRAME (the program takes a moment
# to draw from the ROM); $state is its path.
state=
save_state() {
  local key=$1 dir=$2 glob=$3 frame=$4
  try_save() {
    rm -f "$dir"/$glob
    press "$key"
    echo "no state written" >"$work/why"
    local deadline=$((SECONDS + 5))
    until state=$(ls "$dir"/$glob 2>/dev/null | head -n 1) && [[ -n $state ]] && holds "$state" "$frame"; do
      ((SECONDS < deadline)) || return 1
      sleep 0.2
    done
  }
  poll 40 "state holding $(basename "$frame" .bin) from $key" try_save
}
# shown KEY SHOTS FRAME.bin: presses KEY for a screenshot into the folder
# SHOTS until one shows FRAME's shown area exactly.
shown() {
  local key=$1 shots=$2 frame=$3
  try_shot() {
    rm -f "$shots"/*.png
    press "$key"
    local deadline=$((SECONDS + 5)) shot=
    until shot=$(ls "$shots"/*.png 2>/dev/null | head -n 1) && [[ -n $shot ]] && settled "$shot"; do
      ((SECONDS < deadline)) || { echo "no screenshot written" >"$work/why"; return 1; }
      sleep 0.2
    done
    convert "$shot" -depth 8 "ppm:$work/shot.ppm" 2>"$work/why" || return 1
    "$fixture" screen "$work/shot.ppm" "$frame" 2>"$work/why" && return 0
    mv "$work/shot.ppm" "$work/mismatch.ppm"
    return 1
  }
  poll 40 "screenshot showing $(basename "$frame" .bin) from $key" try_shot
}
# starts_with FILE BYTES... (hex): the container the emulator was set to write.
starts_with() {
  local file=$1 want
  shift
  want=$(printf '%s' "$@")
  [[ $(head -c $((${#want} / 2)) "$file" | od -An -tx1 | tr -d ' \n') == "$want" ]]
}
# check_textures STATE: `textures --json` gives exactly the primitives drawn.
check_textures() {
  "$hueloft" textures --bmp "$1" --json >"$work/got.json" 2>"$work/why" || fail "hueloft textures failed"
  "$fixture" textures >"$work/want.json"
  # The same object, whatever the spacing between its parts.
  tr -d ' \n' <"$work/got.json" >"$work/got.min.json"
  tr -d ' \n' <"$work/want.json" >"$work/want.min.json"
  cmp -s "$work/got.min.json" "$work/want.min.json" || {
    { echo "got:"; cat "$work/got.json"; echo "wanted:"; cat "$work/want.json"; } >"$work/why"
    fail "textures --json does not give the drawn list"
  }
}
# put_edit STATE: Hueloft puts the picture into the state, which then holds
# exactly the edited frame buffer.
put_edit() {
  run_hueloft img-get15 --bmp "$work/edit-source.bin" --w "$edit_w" --h "$edit_h" "$work/edit.bmp"
  run_hueloft img-put15 --bmp "$1" --x "$edit_x" --y "$edit_y" "$work/edit.bmp"
  run_hueloft convert --bmp "$1" "$work/got.bin"
  cmp -s "$work/got.bin" "$work/edited.bin" || fail "the edited state's frame buffer is not the edited one"
}
# holds_edit STATE: the picture reads back from the state.
holds_edit() {
  run_hueloft img-get15 --bmp "$1" --x "$edit_x" --y "$edit_y" --w "$edit_w" --h "$edit_h" "$work/got.bmp"
  cmp -s "$work/got.bmp" "$work/edit.bmp" || fail "img-get15 reads another picture back"
}
