#!/usr/bin/env bash
# Times `hueloft ppf-make` of two images of about 700 MB against `cmp -l`
# of the same two (both read every byte; cmp alone would stop at the first
# difference), and shows ppf-make's peak memory, which must stay flat.
#
#   bench/ppf_make_bench.sh [BUILD_DIR]      (default build/release)
#
# The images are noise (SIZE_MB, default 700) made once in /tmp and kept;
# the changed one differs in 2000 runs of 1 to 600 bytes spread over it.
# Both are read once first so that the page cache holds them for both
# tools. Each tool runs once: the images are large and the machine shared.
# Target: ppf-make at most 1.5 x cmp, its memory a few MB.
set -euo pipefail

build=${1:-build/release}
hueloft=$build/window/hueloft
[[ -x $hueloft ]] || hueloft=$build/cli/hueloft
if [[ ! -x $hueloft ]]; then
  echo "missing hueloft: build the target hueloft in $build first" >&2
  exit 1
fi
hueloft=$(realpath "$hueloft")
size_mb=${SIZE_MB:-700}
work=${PPF_BENCH_DIR:-/tmp/hueloft-ppf-bench}
mkdir -p "$work"
cd "$work"
if [[ ! -f original-$size_mb.img || ! -f changed-$size_mb.img ]]; then
  echo "making two $size_mb MB images in $work (once)..."
  head -c $((size_mb * 1024 * 1024)) /dev/urandom > original-$size_mb.img
  cp original-$size_mb.img changed-$size_mb.img
  python3 - "changed-$size_mb.img" <<'PY'
import os, random, sys
random.seed(35)
size = os.path.getsize(sys.argv[1])
with open(sys.argv[1], "r+b") as f:
    for _ in range(2000):
        n = random.randint(1, 600)
        at = random.randrange(0, size - n)
        f.seek(at)
        old = f.read(n)
        f.seek(at)
        f.write(bytes(b ^ 0x5A for b in old))
PY
fi
cat original-$size_mb.img changed-$size_mb.img > /dev/null

# Seconds and peak memory (KB, where GNU time is there) of one run. The
# output goes to a file: GNU cmp given /dev/null stops at the first difference.
run() {
  local start end
  start=$(date +%s%N)
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M -o "$work/rss" "$@" > "$work/out.txt" || true
  else
    "$@" > "$work/out.txt" || true
    echo "?" > "$work/rss"
  fi
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

rm -f out.ppf
cmp_s=$(run cmp -l original-$size_mb.img changed-$size_mb.img)
make_s=$(run "$hueloft" ppf-make original-$size_mb.img changed-$size_mb.img out.ppf --force)
make_kb=$(cat rss)
echo "images:    2 x $size_mb MB, $("$hueloft" ppf-info out.ppf | grep '^records')"
echo "cmp -l:    $cmp_s s"
echo "ppf-make:  $make_s s, peak memory $make_kb KB"
awk -v a="$make_s" -v b="$cmp_s" 'BEGIN { printf "ratio:     %.2f x cmp (target at most 1.5)\n", a / b }'
