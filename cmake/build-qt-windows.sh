#!/usr/bin/env bash
# Builds Qt (Core, Gui, Widgets; shared libraries) for 64-bit Windows with
# Debian's MinGW-w64, from Debian's own qt6-base source, and prints the folder
# it is installed in (the CMAKE_PREFIX_PATH of the Windows build).
#
# Debian ships no Qt for MinGW, and the build takes a quarter of an hour on two
# cores, so it is made once per machine and kept in a cache folder outside the
# clone: $HUELOFT_CACHE/qt-windows/VERSION-KEY, where KEY sums up everything
# that shapes the result (the configure options, the toolchain below and the
# compiler's version). A change to any of them builds anew beside the old one.
#
# The host tools (moc, rcc, uic, ...) are those of Debian's own Qt of the same
# version (qt6-base-dev-tools), so only the Windows libraries are built.
# Debian's copyright file of the source goes with it, into share/doc/qt6-base.
# Usage: build-qt-windows.sh            (progress on stderr, the folder on stdout)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

qt_version=6.4.2+dfsg-10
jobs=${HUELOFT_QT_JOBS:-2}

# The toolchain Qt is built with; the same compilers as cmake/mingw-w64-x86_64.cmake.
toolchain='set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_STRIP x86_64-w64-mingw32-strip CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
'

# What the window needs and no more. Qt's third-party code is its own bundled
# copy (Debian's MinGW packages have none of it). The OpenGL input must be
# "no": the opengl feature alone leaves dynamic OpenGL on, which the Windows
# platform plugin then fails to compile against. Debian's source leaves out
# the bundled Wintab header (tablet events, Direct2D), and DirectWrite 3 fails
# to link with MinGW's import libraries.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DINPUT_opengl=no -DFEATURE_opengl=OFF
  -DFEATURE_direct2d=OFF -DFEATURE_tabletevent=OFF -DFEATURE_directwrite3=OFF
  -DFEATURE_pkg_config=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
  -DFEATURE_testlib=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF
  -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF
  -DFEATURE_androiddeployqt=OFF -DFEATURE_windeployqt=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF
)

compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
key=$(printf '%s\n' "$qt_version" "$compiler" "$toolchain" "${options[@]}" | sha256sum | cut -c1-12)
cache=${HUELOFT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hueloft}/qt-windows
prefix="$cache/$qt_version-$key"
mkdir -p "$cache"
# Test runs side by side share one build: the second waits for the first.
exec 9>"$cache/.lock"
flock 9

source_tree=$("$here/debian-source.sh" qt6-base "$qt_version")
# What a package of these libraries must carry: Debian's account of the
# source's copyrights and licences.
install_copyright() {
  install -D -m 644 "$source_tree/debian/copyright" "$prefix/share/doc/qt6-base/copyright"
}

if [[ -f "$prefix/.complete" ]]; then
  [[ -f "$prefix/share/doc/qt6-base/copyright" ]] || install_copyright
  echo "$prefix"
  exit 0
fi

echo "Building Qt $qt_version for Windows (once per machine) into $prefix" >&2
started=$(date +%s)
build="$cache/build-$key"
rm -rf "$build" "$prefix"
mkdir -p "$build"
printf '%s' "$toolchain" >"$build/toolchain.cmake"
log="$build/build.log"
if ! {
  cmake -S "$source_tree" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" &&
    cmake --build "$build" -j"$jobs" &&
    cmake --install "$build" --strip
} >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "build-qt-windows.sh: the Qt build failed; its log is $log" >&2
  exit 1
fi
install_copyright
touch "$prefix/.complete"
rm -rf "$build"
echo "Qt for Windows built in $(($(date +%s) - started)) s" >&2
echo "$prefix"
