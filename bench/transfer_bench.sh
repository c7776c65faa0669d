#!/usr/bin/env bash
# Times the twelve transfer commands on a 4096 x 4096 region against
# LoadImageFile + SavePicture of one 4096 x 4096 picture (target: no command
# above 3 x that), and prints each command's peak memory next to the bound of
# pair + scratch image + one file buffer.
# Usage: bench/transfer_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bin="$build/bench/transfer_bench"
[[ -x "$bin" ]] || { echo "build first: $bin is missing" >&2; exit 1; }
dir=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" "$dir" "${RUNS:-3}"
