#!/usr/bin/env bash
# Installs what is missing and makes both packages of Hueloft, Gapsew and
# Gapsnip:
#   build/release/hueloft_VERSION_ARCH.deb   the Debian package (Release build)
#     Install it with:  sudo apt install ./build/release/hueloft_*.deb
#   build/windows/hueloft-VERSION-win64.zip  the 64-bit Windows programs with
#     their DLLs, cross-built with MinGW-w64 against a Qt built for Windows from
#     Debian's source (once per machine, a quarter of an hour the first time;
#     cmake/build-qt-windows.sh). Unpack it anywhere on Windows and run hueloft.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/release"
(cd "$build/release" && cpack -G DEB >/dev/null)

qt=$("$root/cmake/build-qt-windows.sh")
cmake -S "$root" -B "$build/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DHUELOFT_BENCH=OFF -DCMAKE_PREFIX_PATH="$qt" >/dev/null
cmake --build "$build/windows"
(cd "$build/windows" && cpack -G ZIP >/dev/null)

ls "$build/release"/hueloft_*.deb "$build/windows"/hueloft-*-win64.zip
