#!/usr/bin/env bash
# Times the start of the batch mode, `hueloft --version`, against that of a
# small console program, `gapsew --help`, and shows which shared libraries
# each loads (as the dynamic loader reports them with LD_DEBUG=libs).
#
#   bench/start_bench.sh [BUILD_DIR]      (default build/release)
#
# RUNS (default 50) sets the timed runs of each; the runs of the programs take
# turns, so a change in the machine's load falls on all alike, and the medians
# are shown. The window program hueloft-window, which hueloft runs for a window
# start, is timed beside them when it is built: it loads Qt's libraries, as
# the batch mode did when it was that program.
# Target: hueloft --version / gapsew --help at most 2; hueloft loads none of
# Qt's libraries.
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME with a decimal point

build=$(realpath "${1:-build/release}")
runs=${RUNS:-50}
hueloft=$build/window/hueloft
[[ -x $hueloft ]] || hueloft=$build/cli/hueloft
gapsew=$build/gapsew/gapsew
window=$build/libexec/hueloft/hueloft-window
for program in "$hueloft" "$gapsew"; do
  if [[ ! -x $program ]]; then
    echo "missing $program: build the targets hueloft and gapsew in $build first" >&2
    exit 1
  fi
done

# The commands by index; the microseconds of each timed run go into an array
# named by it.
names=("gapsew --help" "hueloft --version")
[[ -x $window ]] && names+=("hueloft-window --version")
command_of() {  # index
  case $1 in
    0) "$gapsew" --help ;;
    1) "$hueloft" --version ;;
    2) "$window" --version ;;
  esac
}
work=$(mktemp -d /tmp/start_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"  # gapsew --help looks for a file named --help: none is here

for ((c = 0; c < ${#names[@]}; c++)); do
  command_of $c > /dev/null 2>&1  # off the clock: the page cache
  declare -a "times_$c=()"
done
for ((i = 0; i < runs; i++)); do
  for ((c = 0; c < ${#names[@]}; c++)); do
    start=${EPOCHREALTIME/./}
    command_of $c > /dev/null 2>&1
    end=${EPOCHREALTIME/./}
    declare -n times=times_$c
    times+=($((end - start)))
    unset -n times
  done
done

median_us() {  # index
  declare -n times=times_$1
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
echo "median of $runs starts each, taken in turns:"
for ((c = 0; c < ${#names[@]}; c++)); do
  medians[c]=$(median_us "$c")
  awk -v us="${medians[c]}" -v name="${names[c]}" 'BEGIN { printf "  %-26s %6.2f ms\n", name, us / 1000 }'
done
awk -v h="${medians[1]}" -v g="${medians[0]}" \
  'BEGIN { r = h / g; printf "hueloft --version / gapsew --help: %.2f (target at most 2: %s)\n", r, r <= 2 ? "met" : "MISSED" }'
if [[ -n ${medians[2]:-} ]]; then
  awk -v w="${medians[2]}" -v g="${medians[0]}" \
    'BEGIN { printf "hueloft-window --version / gapsew --help: %.2f\n", w / g }'
fi

# What the loader brings in, from the one that says so itself.
loaded() { LD_DEBUG=libs "$@" 2>&1 > /dev/null | sed -n 's/.*calling init: //p' | xargs -r -n1 basename | sort -u; }
echo
for ((c = 0; c < ${#names[@]}; c++)); do
  libs=$(loaded command_of $c)
  echo "${names[c]} loads $(wc -l <<<"$libs") libraries: $(tr '\n' ' ' <<<"$libs")"
done
qt=$(loaded "$hueloft" --version | grep -c '^libQt' || true)
echo "Qt libraries loaded by hueloft --version: $qt (target 0: $([[ $qt == 0 ]] && echo met || echo MISSED))"
