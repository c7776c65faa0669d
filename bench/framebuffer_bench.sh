#!/usr/bin/env bash
# Times load + save of a 4096 x 8192-word frame buffer (64 MiB of words) through
# the pair commands, plain (.bin) and spaced (.pvv), against load + save of the
# same picture as a BMP pair (two 128 MiB 32-bit BMP files), in the same run.
# Targets: each frame buffer form at most 0.5 x the pair's time, and a peak
# memory within the pair's (each case runs in a process of its own). For
# scale it also times taking fresh memory for the 256 MiB pair, which every
# load pays (the system clears each page it hands out).
# Large frame buffers are read and written by two threads: on a machine busy
# with other work, `chrt -f 50 bench/framebuffer_bench.sh` (as root) gives the
# figures of an idle one.
# Usage: bench/framebuffer_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${RUNS:-5}
bin="$build/bench/framebuffer_bench"
[[ -x "$bin" ]] || { echo "build first: $bin is missing" >&2; exit 1; }

dir=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" make "$dir"
echo "Frame buffer: 4096 x 8192 words; fb.bin $(($(stat -c %s "$dir/fb.bin") / 1048576)) MiB," \
  "fb.pvv $(($(stat -c %s "$dir/fb.pvv") / 1048576)) MiB, pair 2 x $(($(stat -c %s "$dir/pair.bmp") / 1048576)) MiB;" \
  "in $dir; $runs runs each"

declare -A secs peak
while read -r kind t; do secs[$kind]=$t; done < <("$bin" time "$dir" "$runs")
for kind in pair plain spaced; do peak[$kind]=$("$bin" peak "$dir" "$kind"); done

# Saving what was loaded gives the same bytes back.
for pair in "fb.bin out.bin" "fb.pvv out.pvv" "pair.bmp out.bmp" "pair.bmp.dib out.bmp.dib"; do
  set -- $pair
  cmp -s "$dir/$1" "$dir/$2" || { echo "$2 differs from $1" >&2; exit 1; }
done

awk -v p="${secs[pair]}" -v b="${secs[plain]}" -v s="${secs[spaced]}" -v f="${secs[fresh]}" \
    -v mp="${peak[pair]}" -v mb="${peak[plain]}" -v ms="${peak[spaced]}" 'BEGIN {
  printf "%-40s %9s %9s %11s %9s\n", "load + save", "median s", "ratio", "peak MiB", "ratio"
  printf "%-40s %9.3f %9s %11.1f\n", "BMP pair pair.bmp + pair.bmp.dib", p, "", mp
  printf "%-40s %9.3f %9.2f %11.1f %9.2f\n", "plain frame buffer fb.bin", b, b / p, mb, mb / mp
  printf "%-40s %9.3f %9.2f %11.1f %9.2f\n", "spaced frame buffer fb.pvv", s, s / p, ms, ms / mp
  printf "%-40s %9.3f %9.2f\n", "(fresh memory for the pair alone)", f, f / p
  printf "targets: time ratio <= 0.5, memory ratio <= 1 (vs the pair)\n"
}'
