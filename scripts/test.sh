#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the Release build (GCC) with all unit, program and window tests, and
#      a savestate's round trip through the emulator pcsxr;
#   2. the unit and program tests again under AddressSanitizer and
#      UndefinedBehaviorSanitizer (clang);
#   3. the fuzz targets of the readers of outside input (BMP, PNG, TIM, palette
#      files, frame buffers, recipes, savestates), each for a while (its seconds in the
#      list below; HUELOFT_FUZZ_SECONDS sets all) from a small starting corpus;
#   4. the Debian package: built, checked by lintian and run unpacked (it is
#      never installed on this machine);
#   5. everything but the window cross-built for Windows (MinGW-w64), its
#      unit and program tests run under Wine.
# Any failure or sanitizer finding fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/install-deps.sh"

echo "== Release build and tests"
cmake -S "$root" -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/release"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build/release" --output-on-failure -j2

echo "== Debian package"
(cd "$build/release" && cpack -G DEB >/dev/null)
"$root/scripts/check_package.sh" "$build/release/hueloft_"*.deb

echo "== Sanitizer build and tests"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build/sanitize" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUELOFT_SANITIZE=ON -DHUELOFT_WINDOW=OFF \
  -DHUELOFT_BENCH=OFF -DHUELOFT_FUZZ=ON >/dev/null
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
)
for entry in "${fuzz_targets[@]}"; do
  read -r target seconds <<<"$entry"
  seconds=${HUELOFT_FUZZ_SECONDS:-$seconds}
  echo "== Fuzzing $target for ${seconds}s"
  "$root/fuzz/run_fuzz.sh" "$build/sanitize/fuzz/$target" "$seconds"
done

echo "== Windows build (MinGW-w64) and tests under Wine"
cmake -S "$root" -B "$build/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DHUELOFT_WINDOW=OFF -DHUELOFT_BENCH=OFF >/dev/null
cmake --build "$build/windows"
# Wine's own files for these runs live in the build folder. Its server and
# system programs start once, here, before any test: started by a test's
# program they would hold that test's output open until they quit.
export HUELOFT_WINEPREFIX="$build/windows-wine"
wineserver=/usr/lib/wine/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
"$root/cmake/wine-run.sh" wineboot --init >/dev/null 2>&1 || true
trap 'WINEPREFIX="$HUELOFT_WINEPREFIX" "$wineserver" -k 2>/dev/null || true' EXIT
ctest --test-dir "$build/windows" --output-on-failure -j2
