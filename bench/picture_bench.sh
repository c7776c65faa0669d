#!/usr/bin/env bash
# Times the picture model on a 4096 x 4096 24-bit BMP against ImageMagick's
# `convert in.bmp out.bmp` on the same file, in the same run:
#   (a) LoadImageFile + SavePicture          target: <= 1/3 of convert's time,
#                                             peak memory <= 1.5 x the 64 MiB picture
#   (b) setting the picture to 8-bit indexed target: <= 3 x (a)'s load time
# Usage: bench/picture_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${RUNS:-5}
bin="$build/bench/picture_bench"
[[ -x "$bin" ]] || { echo "build first: $bin is missing" >&2; exit 1; }
convert=/usr/bin/convert
[[ -x "$convert" ]] || { echo "ImageMagick's convert is missing (package imagemagick)" >&2; exit 1; }

dir=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" make "$dir/in.bmp"
echo "Picture: 4096 x 4096, 24-bit, $(($(stat -c %s "$dir/in.bmp") / 1048576)) MiB, in $dir; $runs runs each"

read -r load_save load indexed < <("$bin" time "$dir/in.bmp" "$dir/out.bmp" "$runs")
peak=$("$bin" load-save "$dir/in.bmp" "$dir/out.bmp")

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$convert" "$dir/in.bmp" "$dir/im.bmp"
  end=$(date +%s%N)
  times+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }')")
done
im=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")

awk -v ls="$load_save" -v l="$load" -v ix="$indexed" -v im="$im" -v peak="$peak" 'BEGIN {
  printf "%-44s %9s %9s\n", "", "median s", "ratio"
  printf "%-44s %9.3f\n", "ImageMagick convert in.bmp out.bmp", im
  printf "%-44s %9.3f %9.2f  (vs convert; target <= 0.33)\n", "(a) LoadImageFile + SavePicture", ls, ls / im
  printf "%-44s %9.3f\n", "    LoadImageFile alone", l
  printf "%-44s %9.3f %9.2f  (vs load; target <= 3)\n", "(b) set to the 8-bit indexed format", ix, ix / l
  printf "peak memory of (a): %.1f MiB = %.2f x the 64 MiB picture (target <= 1.5)\n", peak, peak / 64
}'
