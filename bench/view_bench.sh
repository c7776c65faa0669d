#!/usr/bin/env bash
# Times full redraws of the view window's frame buffer area (offscreen Qt):
# a 1024 x 512 pair in mode 4 at every zoom and the visible part of an
# 8192 x 8192 pair in each mode, against the 16 ms of one frame.
# Usage: bench/view_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bin="$build/bench/view_bench"
[[ -x "$bin" ]] || { echo "build first (with the window): $bin is missing" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen "$bin" "${RUNS:-15}"
