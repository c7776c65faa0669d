#!/usr/bin/env bash
# Times the search of a state's 2 MiB of main RAM for drawing lists and their
# walk to the textures, as `hueloft textures` and the overlay run them, on RAM
# like a game's (the Python interpreter's program file for the bytes, two
# double-buffered ordering tables of 4096 entries with 3000 primitives each)
# and on the worst RAM for the search (random words, all zeros).
# Target: at most 50 ms each.
# Usage: bench/drawing_bench.sh [BUILD_DIR] (default build/release); RUNS=15
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bin="$build/bench/drawing_bench"
[[ -x "$bin" ]] || { echo "build first: $bin is missing" >&2; exit 1; }
"$bin" "$(readlink -f /usr/bin/python3)" "${RUNS:-15}"
