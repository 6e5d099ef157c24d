#!/usr/bin/env bash
# Whole-process figures of the swatch renderer: the command a user runs
# (start, load, render, write) on a 50 x 50 checker, timed from outside, with
# its own --timings taken apart, for each size, format and thread count,
# all configurations alternately in every round; medians over the rounds.
#
# usage: benchmarks/whole_process.sh [--runs N] [--sizes "2048 4096"] [--baseline DIR] VEK
#   VEK            the vek program to measure, as `vek swatch` (its plug-ins beside it, as built)
#   --baseline DIR another build's folder (DIR/bin/vek, or DIR/bin/vek_swatch of builds from before the
#                  one program; DIR/plugins), measured alternately
#                  with the same commands: the A/B of a change, in one run
# One-thread runs are held on one CPU with taskset (the CPU in $VEK_BENCH_CPU,
# default 0); two-thread runs are not held. Peak resident memory comes from
# /usr/bin/time.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs=5 sizes="2048 4096" baseline=""
while [[ $# -gt 1 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
vek="${1:?usage: whole_process.sh [options] VEK}"
cpu="${VEK_BENCH_CPU:-0}"
network="$root/benchmarks/networks/checker_50.json"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

builds=(new)
declare -A binary=([new]="$vek") subcommand=([new]=swatch)
if [[ -n "$baseline" ]]; then
  builds+=(base)
  if [[ -x "$baseline/bin/vek" ]]; then
    binary[base]="$baseline/bin/vek" subcommand[base]=swatch
  else
    binary[base]="$baseline/bin/vek_swatch" subcommand[base]=""
  fi
fi

now_ns() { date +%s%N; }

# One run: appends "wall_s rss_kb load render write main" to $out/<config>.
run_one() {
  local build="$1" size="$2" fmt="$3" threads="$4"
  local key="$build-$size-$fmt-$threads" pin=()
  [[ "$threads" == 1 ]] && pin=(taskset -c "$cpu")
  local timings=(--timings)
  [[ "$build" == base ]] && timings=()
  local start end
  start=$(now_ns)
  /usr/bin/time -f "%M" -o "$out/rss" "${pin[@]}" "${binary[$build]}" ${subcommand[$build]} "$network" --channel checker.color \
    -o "$out/image.$fmt" --size "${size}x${size}" --threads "$threads" -q "${timings[@]}" \
    > /dev/null 2> "$out/stderr"
  end=$(now_ns)
  local phases="- - - -"
  # The line starts with the command's prefix ("vek swatch: "); an older build's without it.
  if grep -q '^\(vek swatch: \)\{0,1\}timings:' "$out/stderr"; then
    phases=$(sed -n 's/^\(vek swatch: \)\{0,1\}timings: load \([0-9.]*\) s, render \([0-9.]*\) s, write \([0-9.]*\) s, main \([0-9.]*\) s/\2 \3 \4 \5/p' "$out/stderr")
  fi
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') $(cat "$out/rss") $phases \
$(stat -c %s "$out/image.$fmt")" >> "$out/$key"
}

configs=()
for size in $sizes; do
  for fmt in png exr; do
    for threads in 1 2; do configs+=("$size $fmt $threads"); done
  done
done

for ((round = 1; round <= runs; ++round)); do
  for config in "${configs[@]}"; do
    for build in "${builds[@]}"; do run_one "$build" $config; done
  done
done

median() {  # column $1 of file $2
  awk -v c="$1" '$c != "-" { print $c }' "$2" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "checker of 50 x 50 cells (benchmarks/networks/checker_50.json, its colour), $runs rounds, medians;"
echo "wall: the whole command timed from outside; start: wall less the time inside main (exec, libraries, exit)"
echo
echo "| build | size | format | threads | wall s | start s | load s | render s | write s | write / wall | peak MB | bytes per pixel | file MB |"
echo "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for config in "${configs[@]}"; do
  read -r size fmt threads <<< "$config"
  for build in "${builds[@]}"; do
    f="$out/$build-$size-$fmt-$threads"
    wall=$(median 1 "$f") rss=$(median 2 "$f") load=$(median 3 "$f") render=$(median 4 "$f")
    write=$(median 5 "$f") main=$(median 6 "$f") bytes=$(median 7 "$f")
    awk -v b="$build" -v s="$size" -v fm="$fmt" -v t="$threads" -v w="$wall" -v r="$rss" -v l="$load" \
        -v re="$render" -v wr="$write" -v m="$main" -v by="$bytes" 'BEGIN {
      start = m == "-" ? "-" : sprintf("%.3f", w - m)
      share = wr == "-" ? "-" : sprintf("%.0f %%", 100 * wr / w)
      printf "| %s | %d | %s | %d | %.3f | %s | %s | %s | %s | %s | %.0f | %.1f | %.1f |\n", b, s, fm, t, w, start, l, re,
             wr, share, r / 1024, r * 1024 / (s * s), by / 1e6 }'
  done
done
