#!/usr/bin/env bash
# Times a put recorded as a step of the undo history against the same put
# without it (target: at most 2 x), undo and redo of the step, and the
# memory a step holds against the region's values before and after.
# Usage: bench/history_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
bin="$build/bench/history_bench"
[[ -x "$bin" ]] || { echo "build first: $bin is missing" >&2; exit 1; }
dir=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" "$dir" "${RUNS:-5}"
