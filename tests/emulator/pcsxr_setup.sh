# pcsxr on a private virtual X display (sourced by its round trips, after
# round_trip_common.sh, with $plugins set to its plugin folder): its settings
# in a home of its own, a start that waits for its window, a check of what
# the window shows, and a save by key.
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

# start_pcsxr ARGS...: runs pcsxr (a program's EXE, or -cdfile and a disc's
# cue sheet) and waits for its window.
start_pcsxr() {
  start_emulator --name '^PCSXR$' -- env HOME="$home" XDG_CACHE_HOME="$home/.cache" SDL_AUDIODRIVER=dummy "$pcsxr" -nogui "$@"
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

