# Timing for the benchmark scripts, sourced by them.

# Seconds taken by one run of the command given as arguments, its output
# dropped. A script that defines before_each_run has it run first, off the
# clock (to remove an output file, say).
time_once() {
  if declare -F before_each_run > /dev/null; then before_each_run; fi
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

# Median of $runs timed runs, after one untimed run to warm the caches.
median_of() {
  time_once "$@" > /dev/null
  local times=()
  for ((i = 0; i < runs; i++)); do times+=("$(time_once "$@")"); done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
