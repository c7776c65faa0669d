#!/usr/bin/env bash
# Times gapsew and gapsnip on a 1 GiB file of random bytes against cat and cp
# writing the same number of bytes, and shows each program's peak memory.
#
#   bench/gaps_bench.sh [BUILD_DIR]      (default build/release)
#
# RUNS (default 5) sets the timed runs of each command; the median is shown.
# Targets: both ratios at most 1.25, peak memory at most 8 MiB.
set -euo pipefail

build=${1:-build/release}
runs=${RUNS:-5}
gapsew=$build/gapsew/gapsew
gapsnip=$build/gapsnip/gapsnip
for program in "$gapsew" "$gapsnip"; do
  if [[ ! -x $program ]]; then
    echo "missing $program: build the targets gapsew and gapsnip in $build first" >&2
    exit 1
  fi
done

# The 1 GiB source, the 2 GiB spaced file and one 2 GiB output at a time.
need_kib=$((6 * 1024 * 1024))
if [[ -d /dev/shm && $(df -Pk /dev/shm | awk 'NR == 2 { print $4 }') -ge $need_kib ]]; then
  work=$(mktemp -d /dev/shm/gaps_bench.XXXXXX)
else
  work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
echo "work folder: $work"

src=$work/src
spaced=$work/spaced
out=$work/out
echo "making 1 GiB of random bytes..."
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$src"

# Every run creates its output file anew.
before_each_run() { rm -f "$out"; }
source "$(dirname "$0")/timing.sh"

cat_twice() { cat "$src" "$src" > "$out"; }
copy_spaced() { cp "$spaced" "$out"; }

"$gapsew" "$src" "$spaced" 1024 > /dev/null
echo "timing, $runs runs each..."
sew=$(median_of "$gapsew" "$src" "$out" 1024)
cat2=$(median_of cat_twice)
snip=$(median_of "$gapsnip" "$spaced" "$out" 1024)
copy=$(median_of copy_spaced)
if ! cmp -s "$out" "$spaced"; then echo "cp gave other bytes" >&2; exit 1; fi
"$gapsnip" "$spaced" "$out" 1024 > /dev/null
if ! cmp -s "$out" "$src"; then echo "gapsnip did not give the source back" >&2; exit 1; fi

echo
printf '%-38s %8s s\n' "gapsew S=1024, 1 GiB -> 2 GiB" "$sew" "cat src src > out" "$cat2" \
  "gapsnip S=1024, 2 GiB -> 1 GiB" "$snip" "cp of the spaced file" "$copy"
awk -v a="$sew" -v b="$cat2" 'BEGIN { printf "ratio gapsew / cat:  %.2f (target <= 1.25)\n", a / b }'
awk -v a="$snip" -v b="$copy" 'BEGIN { printf "ratio gapsnip / cp:  %.2f (target <= 1.25)\n", a / b }'

echo
if [[ ! -x /usr/bin/time ]]; then
  echo "peak memory not measured: /usr/bin/time is missing (the Debian package 'time' provides it)"
  exit 0
fi
# Maximum resident set size in KiB of the command given as arguments.
peak_kib() {
  rm -f "$out"
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}
printf 'peak memory (target <= 8192 KiB):\n'
printf '  %-48s %6s KiB\n' \
  "gapsew  S=1024, 1 GiB source" "$(peak_kib "$gapsew" "$src" "$out" 1024)" \
  "gapsnip S=1024, 2 GiB spaced source" "$(peak_kib "$gapsnip" "$spaced" "$out" 1024)"
small=$work/small
head -c 1000 /dev/urandom > "$small"
# 2 GiB of zeros, then the 1000 bytes; gapsnip then skips the zeros again.
printf '  %-48s %6s KiB\n' \
  "gapsew  S=2147483647, 1000-byte source" "$(peak_kib "$gapsew" "$small" "$spaced" 2147483647)" \
  "gapsnip S=2147483647, its 2 GiB spaced result" "$(peak_kib "$gapsnip" "$spaced" "$out" 2147483647)"
if ! cmp -s "$out" "$small"; then echo "gapsnip S=2147483647 did not give the source back" >&2; exit 1; fi
