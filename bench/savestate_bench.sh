#!/usr/bin/env bash
# Times open + save of two savestates, a PCSX-Reloaded state (gzip) and a
# DuckStation state (zstd), through the pair files as every command and the
# window run them, against the floor of any such program: decompressing and
# recompressing the same file with `gzip -d | gzip -6` and, for DuckStation's
# packed data, `zstd -d | zstd -3` (both pipelines timed whole, processes
# included). The frame buffer is the sample drawn by
# docs/sample/make_sample_vram.py; the memory is taken from the Python
# interpreter's program file (machine code and data, packing about as well as
# a game's memory; not a program of ours, whose bytes hold the marker that
# DuckStation's data may have only once).
# Targets: open + save within 1.2 x the floor; the memory the open + save adds
# at its peak under 3 x the state's unpacked size. For information it also
# times the whole `hueloft convert` command, process start included.
# Usage: bench/savestate_bench.sh [BUILD_DIR] (default build/release); RUNS=7
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${RUNS:-7}
bin="$build/bench/savestate_bench"
hueloft="$build/window/hueloft"
[[ -x "$hueloft" ]] || hueloft="$build/cli/hueloft"
[[ -x "$bin" && -x "$hueloft" ]] || { echo "build first: $bin or hueloft is missing" >&2; exit 1; }
for tool in gzip zstd /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

dir=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$dir"' EXIT
/usr/bin/python3 "$root/docs/sample/make_sample_vram.py" "$dir/sample" >/dev/null
"$bin" make "$dir" "$dir/sample.bin" "$(readlink -f /usr/bin/python3)"
echo "pcsxr.000 $(stat -c %s "$dir/pcsxr.000") bytes, duck.sav $(stat -c %s "$dir/duck.sav") bytes" \
  "(zstd data $(stat -c %s "$dir/duck.zst")); in $dir; medians of $runs runs"

# Median wall time in seconds of a shell command, run `runs` times after one warm-up.
median() {
  local times=() start end
  eval "$1"
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    eval "$1"
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000))")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.4f\n", $1 / 1e6 }'
}

gz=$("$bin" time "$dir/pcsxr.000" "$dir/out.000" "$runs")
zs=$("$bin" time "$dir/duck.sav" "$dir/out.sav" "$runs")
gzFloor=$(median "gzip -d <'$dir/pcsxr.000' | gzip -6 >'$dir/floor.gz'")
zsFloor=$(median "zstd -q -d -c '$dir/duck.zst' | zstd -q -3 -c >'$dir/floor.zst'")
gzCommand=$(median "'$hueloft' convert --bmp '$dir/pcsxr.000' '$dir/cmd.000'")
zsCommand=$(median "'$hueloft' convert --bmp '$dir/duck.sav' '$dir/cmd.sav'")
read -r gzPeak gzData < <("$bin" peak "$dir/pcsxr.000" "$dir/out.000")
read -r zsPeak zsData < <("$bin" peak "$dir/duck.sav" "$dir/out.sav")

# What was saved unpacks to what was opened: nothing was edited.
cmp -s <(gzip -d <"$dir/pcsxr.000") <(gzip -d <"$dir/out.000") || { echo "out.000 differs" >&2; exit 1; }

awk -v g="$gz" -v gf="$gzFloor" -v gc="$gzCommand" -v gp="$gzPeak" -v gd="$gzData" \
    -v z="$zs" -v zf="$zsFloor" -v zc="$zsCommand" -v zp="$zsPeak" -v zd="$zsData" 'BEGIN {
  printf "%-28s %10s %10s %7s %12s %7s %10s %9s %7s\n", "open + save", "ours s", "floor s", "ratio",
         "command s", "ratio", "added MiB", "data MiB", "ratio"
  printf "%-28s %10.4f %10.4f %7.2f %12.4f %7.2f %10.1f %9.2f %7.2f\n", "PCSX-Reloaded, gzip", g, gf, g / gf,
         gc, gc / gf, gp, gd, gp / gd
  printf "%-28s %10.4f %10.4f %7.2f %12.4f %7.2f %10.1f %9.2f %7.2f\n", "DuckStation, zstd", z, zf, z / zf,
         zc, zc / zf, zp, zd, zp / zd
  printf "floors: gzip -d | gzip -6 of the file; zstd -d | zstd -3 of its zstd data\n"
  printf "targets: ours / floor <= 1.2; added memory / data < 3 (command: the whole process, for information)\n"
}'
