#!/usr/bin/env bash
# Installs what is missing, builds Hueloft, Gapsew and Gapsnip in Release and
# makes the Debian package build/release/hueloft_VERSION_ARCH.deb from them.
# Install it with:  sudo apt install ./build/release/hueloft_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/hueloft_*.deb
