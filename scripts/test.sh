#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the Release build (GCC) with all unit, program and window tests, a
#      savestate's round trip through the emulators pcsxr, Mednafen and
#      RetroArch (Beetle PSX), and a disc image changed by tim-replace booted
#      in pcsxr;
#   2. the unit and program tests again under AddressSanitizer and
#      UndefinedBehaviorSanitizer (clang);
#   3. the fuzz targets of the readers of outside input (BMP, PNG, TIM, palette
#      files, frame buffers, recipes, savestates, drawing lists, cue sheets,
#      ISO 9660, the journals of disc writes, PPF patches and CHD images), each for a while (its
#      seconds in the list below; HUELOFT_FUZZ_SECONDS sets all) from a small
#      starting corpus;
#   4. the Debian package: built, checked by lintian and run unpacked (it is
#      never installed on this machine);
#   5. the whole of it cross-built for Windows (MinGW-w64) against a Qt built
#      from Debian's source (once per machine, cmake/build-qt-windows.sh),
#      the zip hueloft-VERSION-win64.zip made, its unit and program tests run
#      under Wine from the unpacked zip, and its window driven under Wine.
# Any failure or sanitizer finding fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/install-deps.sh"

# Qt for Windows takes a quarter of an hour the first time on a machine: it
# builds beside the Linux builds and is awaited before the Windows one.
mkdir -p "$build"
qt_log="$build/qt-windows.log"
"$root/cmake/build-qt-windows.sh" >"$build/qt-windows.prefix" 2>"$qt_log" &
qt_build=$!

# The three builds compile through ccache, its objects kept beside Qt for
# Windows: a run after a small change compiles only what the change touched.
export CCACHE_DIR=${CCACHE_DIR:-${HUELOFT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hueloft}/ccache}
export CCACHE_BASEDIR=$root CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-4G}
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Each stage's header tells the minutes:seconds since the start.
stage() { printf '== %s (at %d:%02d)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

stage "Release build and tests"
cmake -S "$root" -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build/release"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build/release" --output-on-failure -j2

stage "Debian package"
(cd "$build/release" && cpack -G DEB >/dev/null)
"$root/scripts/check_package.sh" "$build/release/hueloft_"*.deb

stage "Sanitizer build and tests"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build/sanitize" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUELOFT_SANITIZE=ON -DHUELOFT_WINDOW=OFF \
  -DHUELOFT_BENCH=OFF -DHUELOFT_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build/sanitize"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build/sanitize" --output-on-failure -j2

# The fuzz targets, one a line: its name and seconds.
fuzz_targets=(
  "bmp_reader_fuzz 60"
  "png_reader_fuzz 60"
  "tim_reader_fuzz 60"
  "palette_file_fuzz 30"
  "frame_buffer_fuzz 30"
  "recipe_fuzz 30"
  "savestate_reader_fuzz 60"
  "drawing_list_fuzz 30"
  "disc_reader_fuzz 30"
  "ppf_reader_fuzz 30"
  "chd_reader_fuzz 30"
)
# A fuzzer keeps one core busy: two run at once, each into its own log,
# printed whole when it ends so that the lines of the two do not mix.
fuzz_logs="$build/fuzz-logs"
rm -rf "$fuzz_logs" && mkdir -p "$fuzz_logs"
fuzz_one() {
  local target=$1 seconds=$2 status=0
  "$root/fuzz/run_fuzz.sh" "$build/sanitize/fuzz/$target" "$seconds" >"$fuzz_logs/$target.log" 2>&1 || status=$?
  echo "== Fuzzed $target for ${seconds}s: $([[ $status -eq 0 ]] && echo passed || echo "FAILED ($status)")"
  cat "$fuzz_logs/$target.log"
  return "$status"
}
stage "Fuzz targets"
fuzz_failed=0
running=()
for entry in "${fuzz_targets[@]}"; do
  read -r target seconds <<<"$entry"
  if ((${#running[@]} == 2)); then
    wait "${running[0]}" || fuzz_failed=1
    running=("${running[@]:1}")
  fi
  fuzz_one "$target" "${HUELOFT_FUZZ_SECONDS:-$seconds}" &
  running+=($!)
done
for pid in "${running[@]}"; do wait "$pid" || fuzz_failed=1; done
((fuzz_failed == 0)) || { echo "A fuzz target failed" >&2; exit 1; }

stage "Windows build (MinGW-w64) and tests under Wine"
wait "$qt_build" || { cat "$qt_log" >&2; exit 1; }
cat "$qt_log"
cmake -S "$root" -B "$build/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DHUELOFT_BENCH=OFF -DCMAKE_PREFIX_PATH="$(cat "$build/qt-windows.prefix")" \
  -DHUELOFT_LINUX_PROGRAM="$build/release/window/hueloft" "${launcher[@]}" >/dev/null
cmake --build "$build/windows"
# Wine's own files for these runs live in the build folder. Its server and
# system programs start once, here, before any test: started by a test's
# program they would hold that test's output open until they quit.
export HUELOFT_WINEPREFIX="$build/windows-wine"
wineserver=/usr/lib/wine/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
"$root/cmake/wine-run.sh" wineboot --init >/dev/null 2>&1 || true
trap 'WINEPREFIX="$HUELOFT_WINEPREFIX" "$wineserver" -k 2>/dev/null || true' EXIT
# They stop when no Windows program has run for a while, and the next one
# starts them again, holding its output open until they stop: tests were seen
# waiting 8 minutes. A program that waits for the whole run (on a pipe only it
# holds) keeps them up; the trap's kill ends it.
wine_keep=$(mktemp -u)
mkfifo "$wine_keep"
exec {keep_fd}<>"$wine_keep"
rm -f "$wine_keep"
"$root/cmake/wine-run.sh" cmd /c "set /p x=" <&"$keep_fd" >/dev/null 2>&1 &
exec {keep_fd}<&-
# The zip is made and unpacked by the tests' first fixture.
ctest --test-dir "$build/windows" --output-on-failure -j2
ls "$build/windows/"hueloft-*-win64.zip
stage "All passed"
