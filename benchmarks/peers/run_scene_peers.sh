#!/usr/bin/env bash
# The scene renderer beside POV-Ray and Blender's Cycles (when installed), in
# one run, alternately: the same scene (scene_checker.* here: a checkered ball
# over a grey floor, one distant light with shadows, no ambient light, one
# sample per pixel, Cycles with one bounce), each tool writing a PNG, one
# thread held on one CPU and two threads.
# Per pixel: each round's full frame less the same tool's frame of a tenth of
# each side, over the pixels between them, so a tool's start, parsing and the
# building of its scene cancel; the whole command at full size beside it.
# Memory per pixel: the peak resident size of the full frame less the small
# one's, over the pixels between them.
# Figures: the median of the rounds, the best in brackets.
#
# usage: benchmarks/peers/run_scene_peers.sh [--size WxH] [--rounds R] VEK
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
width=1920 height=1080 rounds=5
while [[ $# -gt 1 ]]; do
  case "$1" in
    --size) width="${2%x*}" height="${2#*x}"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
vek="${1:?usage: run_scene_peers.sh [--size WxH] [--rounds R] VEK}"
cpu="${VEK_BENCH_CPU:-0}"
command -v povray >/dev/null || { echo "povray is not installed (scripts/bench.sh --peers installs it)" >&2; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# shellcheck source=timing.sh
source "$here/timing.sh"

small_width=$((width / 10)) small_height=$((height / 10))
pixels=$((width * height - small_width * small_height))
tools=(vek povray)
command -v blender >/dev/null && tools+=(cycles)
declare -A name=([vek]="vek render" [povray]="POV-Ray" [cycles]="Cycles")

# The command line of a tool: threads width height output.
command_of() {
  local tool="$1" threads="$2" w="$3" h="$4" file="$5"
  case "$tool" in
    vek) echo "$vek" render "$here/vek/scene_checker.json" -o "$file" --size "${w}x${h}" --threads "$threads" -q ;;
    povray) echo povray -D +FN "+O$file" "+W$w" "+H$h" "+WT$threads" "+I$here/povray/scene_checker.pov" ;;
    cycles) echo blender -b --factory-startup -noaudio -t "$threads" -P "$here/blender/scene.py" -- "$w" "$h" "$file" ;;
  esac
}
run() {  # tool threads width height: appends the wall time to $out/tool-threads-width
  # shellcheck disable=SC2046  # the command's words, split on purpose (no path here holds a space)
  seconds $(held "$2") $(command_of "$1" "$2" "$3" "$4" "$out/$1.png") >> "$out/$1-$2-$3"
}
peak_kib() {  # tool width height: the peak resident size of one two-thread run, KiB
  # shellcheck disable=SC2046
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' $(command_of "$1" 2 "$2" "$3" "$out/$1.png")
}

for ((round = 1; round <= rounds; ++round)); do
  for threads in 1 2; do
    for tool in "${tools[@]}"; do
      run "$tool" "$threads" "$width" "$height"
      run "$tool" "$threads" "$small_width" "$small_height"
    done
  done
done

per_pixel() {  # tool threads: ns per pixel, median of the rounds' differences (best difference)
  local full="$out/$1-$2-$width" small="$out/$1-$2-$small_width"
  paste "$full" "$small" | awk -v n="$pixels" '{ print ($1 - $2) * 1e9 / n }' | sort -g > "$out/$1-$2-pixel"
  printf "%.1f (%.1f)" "$(median "$out/$1-$2-pixel")" "$(head -1 "$out/$1-$2-pixel")"
}

echo "$width x $height, 1 sample per pixel, $rounds rounds alternately; one thread on CPU $cpu, and two threads"
echo "(ns per pixel: the full frame less a frame of $small_width x $small_height; median of the rounds, best in brackets)"
echo
echo "| tool | threads | ns per pixel | whole command, s | peak memory per pixel, bytes |"
echo "|---|---:|---:|---:|---:|"
declare -A median_pixel
for tool in "${tools[@]}"; do
  memory=$(awk -v a="$(peak_kib "$tool" "$width" "$height")" -v b="$(peak_kib "$tool" "$small_width" "$small_height")" \
    -v n="$pixels" 'BEGIN { printf "%.0f", (a - b) * 1024 / n }')
  for threads in 1 2; do
    figure=$(per_pixel "$tool" "$threads")
    median_pixel[$tool-$threads]=${figure%% *}
    echo "| ${name[$tool]} | $threads | $figure | $(median "$out/$tool-$threads-$width") ($(best "$out/$tool-$threads-$width")) | $memory |"
  done
done
echo
for threads in 1 2; do
  faster="" faster_tool=""
  for tool in povray cycles; do
    v="${median_pixel[$tool-$threads]:-}"
    # A peer whose difference is lost in the noise of its start (a small frame) is not a figure.
    [[ -z "$v" ]] || awk -v a="$v" 'BEGIN { exit !(a <= 0) }' && continue
    if [[ -z "$faster" ]] || awk -v a="$v" -v b="$faster" 'BEGIN { exit !(a < b) }'; then faster="$v" faster_tool="$tool"; fi
  done
  awk -v p="$faster" -v v="${median_pixel[vek-$threads]}" -v t="$threads" -v n="${name[$faster_tool]}" \
    'BEGIN { printf "%d thread(s): the faster peer (%s) takes %.2f x the time per pixel of vek render (goal: 2 or more)\n", t, n, p / v }'
done
awk -v a="${median_pixel[vek-1]}" -v b="${median_pixel[vek-2]}" \
  'BEGIN { printf "vek render on two threads: %.2f x one (goal: 1.9 or more)\n", a / b }'
