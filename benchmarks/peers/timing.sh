# shellcheck shell=bash
# Helpers the peer benchmarks share; sourced, not run.
#   seconds CMD...   runs the command (output dropped), prints its wall time in seconds
#   median FILE      the median of the numbers in FILE, one a line
#   best FILE        the smallest of them
#   held THREADS     the command prefix holding a one-thread run on CPU $cpu, which the sourcing script
#                    sets (none for more threads)

seconds() {
  local a b
  a=$(date +%s%N)
  "$@" > /dev/null 2>&1
  b=$(date +%s%N)
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.5f\n", (b - a) / 1e9 }'
}

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { sort -g "$1" | head -1; }

held() {
  # shellcheck disable=SC2154  # cpu: set by the script that sources this
  [[ "$1" == 1 ]] && echo taskset -c "$cpu"
  return 0
}
