#!/usr/bin/env bash
# This project's swatch renderer beside POV-Ray and Blender's Cycles (when
# installed), in one run, alternately:
#   1. ns per sample of each pattern by the difference method: each tool's
#      pattern less its own constant-colour render of the same image, one
#      sample (ray) per pixel, one thread held on one CPU; whole commands
#      timed from outside (a tool's start, parse and output are in both of its
#      renders and cancel: `vek swatch` writes an uncompressed EXR of the same
#      size either way, POV-Ray and Blender write no file);
#   2. the whole command writing one PNG of the 50 x 50 checker, one thread
#      (held) and two.
# Figures: the best of the rounds (other work on the machine only adds time)
# and the median of the rounds' own differences.
#
# usage: benchmarks/peers/run_peers.sh [--size N] [--rounds R] [--whole-only] VEK
#   VEK           this project's `vek`, run as `vek swatch`
#   --whole-only  only the whole commands (2. above): a couple of minutes instead of a quarter of an hour
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
size=2048 rounds=5 whole_only=0
while [[ $# -gt 1 ]]; do
  case "$1" in
    --size) size="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --whole-only) whole_only=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
vek="${1:?usage: run_peers.sh [--size N] [--rounds R] [--whole-only] VEK}"
cpu="${VEK_BENCH_CPU:-0}"
command -v povray >/dev/null || { echo "povray is not installed (scripts/bench.sh --peers installs it)" >&2; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# shellcheck source=timing.sh
source "$here/timing.sh"

# Pattern, this project's network, POV-Ray's scene, and how far the pair is like for like.
patterns=(checker bricks cells waves noise mix_rgb mix_hsv)
declare -A note=(
  [checker]="same: 50 x 50 cells (ours with soft edges of width 0)"
  [bricks]="same layout; ours 2D bricks, POV-Ray's 3D brick cut by the plane"
  [cells]="ours 2D random cells; POV-Ray's 3D cells cut by the plane; Cycles' 2D Voronoi (jittered, nearest of 9)"
  [waves]="not alike: ours three cosines in double; POV-Ray one sine of the distance from a centre; Cycles one sine bands"
  [noise]="not alike: ours stripes displaced by two 2D value-noise fields; POV-Ray one 3D noise (bozo); Cycles one 2D gradient noise, one octave"
  [mix_rgb]="ours the mixer's normal mode at 0.5 over two patterns through the host; POV-Ray an average of two pigments; Cycles a mix node"
  [mix_hsv]="POV-Ray has no HSV mix; Cycles' hue blend takes the top's hue, ours mixes all three in HSV"
)

vek_run() {  # network threads output
  local pin=()
  [[ "$2" == 1 ]] && pin=(taskset -c "$cpu")
  seconds "${pin[@]}" "$vek" swatch "$here/vek/$1.json" -o "$3" --size "${size}x${size}" --threads "$2" -q
}
blender_run() {  # pattern threads output ("" for none)
  local pin=()
  [[ "$2" == 1 ]] && pin=(taskset -c "$cpu")
  seconds "${pin[@]}" blender -b --factory-startup -noaudio -t "$2" -P "$here/blender/render.py" -- "$1" "$size" "$3"
}
have_blender=0
command -v blender >/dev/null && have_blender=1

pov_run() {  # scene threads output ("" for none)
  local pin=() file=(-F)
  [[ "$2" == 1 ]] && pin=(taskset -c "$cpu")
  [[ -n "$3" ]] && file=(+FN "+O$3")
  seconds "${pin[@]}" povray -D "${file[@]}" "+W$size" "+H$size" "+WT$2" "+I$here/povray/$1.pov"
}

[[ $whole_only == 1 ]] && patterns=()

for ((round = 1; round <= rounds; ++round)); do
  for p in "${patterns[@]}"; do
    vek_run "$p" 1 "$out/v.exr" >> "$out/vek-$p"
    vek_run constant 1 "$out/v.exr" >> "$out/vek-constant-$p"
    if [[ -f "$here/povray/$p.pov" ]]; then
      pov_run "$p" 1 "" >> "$out/pov-$p"
      pov_run constant 1 "" >> "$out/pov-constant-$p"
    fi
    if [[ $have_blender == 1 ]]; then
      blender_run "$p" 1 "" >> "$out/cycles-$p"
      blender_run constant 1 "" >> "$out/cycles-constant-$p"
    fi
  done
  for t in 1 2; do
    vek_run checker "$t" "$out/v.png" >> "$out/vek-whole-$t"
    pov_run checker "$t" "$out/p.png" >> "$out/pov-whole-$t"
    [[ $have_blender == 1 ]] && blender_run checker "$t" "$out/b.png" >> "$out/cycles-whole-$t"
  done
done

# Best difference (best of each) and median of the rounds' differences, in ns per sample.
figure() {  # pattern-times constant-times
  [[ -f "$1" ]] || { echo "-"; return; }
  local best_d median_d
  best_d=$(awk -v n="$size" 'NR == FNR { if (FNR == 1 || $1 < p) p = $1; next } { if (FNR == 1 || $1 < c) c = $1 }
    END { printf "%.1f", (p - c) * 1e9 / (n * n) }' "$1" "$2")
  median_d=$(paste "$1" "$2" | awk -v n="$size" '{ print ($1 - $2) * 1e9 / (n * n) }' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  echo "$best_d (median $median_d)"
}

if [[ $whole_only == 0 ]]; then
  echo "$size x $size, 1 sample per pixel, one thread on CPU $cpu, $rounds rounds alternately; ns per sample"
  echo "(pattern less the same tool's constant colour; best of the rounds, median of the rounds' differences)"
  echo
  echo "| pattern | vek swatch | POV-Ray | Cycles | like for like? |"
  echo "|---|---:|---:|---:|---|"
  for p in "${patterns[@]}"; do
    echo "| $p | $(figure "$out/vek-$p" "$out/vek-constant-$p") | $(figure "$out/pov-$p" "$out/pov-constant-$p") |" \
      "$(figure "$out/cycles-$p" "$out/cycles-constant-$p") | ${note[$p]} |"
  done
  echo
fi
echo "Whole command, one PNG of the checker at $size x $size, seconds (median, best):"
echo
echo "| threads | vek swatch | POV-Ray | Cycles | faster peer / vek swatch (medians) |"
echo "|---:|---:|---:|---:|---:|"
for t in 1 2; do
  v=$(median "$out/vek-whole-$t") p=$(median "$out/pov-whole-$t") c="-" cb="-"
  if [[ -f "$out/cycles-whole-$t" ]]; then c=$(median "$out/cycles-whole-$t") cb=$(best "$out/cycles-whole-$t"); fi
  echo "| $t | $v ($(best "$out/vek-whole-$t")) | $p ($(best "$out/pov-whole-$t")) | $c ($cb) |" \
    "$(awk -v a="$p" -v c="$c" -v b="$v" 'BEGIN { f = a; if (c != "-" && c + 0 < f) f = c; printf "%.1f", f / b }') |"
done
