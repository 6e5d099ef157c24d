#!/usr/bin/env bash
# Benchmarks of the shader pack: builds them if needed (Release, the
# project's floating-point flags kept), then prints
#   1. ns per sample of every shader and setting through the host, against the
#      same maths called directly, with every parameter connected, the binding
#      layer alone, and the allocations per sample (must be 0);
#   2. the swatch renderer's figure per sample for each grid kind and blend
#      (2048 x 2048, 1 sample per pixel, 1 thread, against a constant colour);
#   3. thread scaling of a gallery network at 1024 x 1024, 1 thread against
#      every core, and whether the two images agree bit for bit;
#   4. the whole command a user runs (start, load, render, write), 2048 and
#      4096 square, PNG and EXR, one and two threads (benchmarks/whole_process.sh);
#   5. the scene renderer per camera sample on the shader ball, taken apart
#      (ray casting, shading, lighting, film), and two threads against one;
#   6. baking: texels per second of a 4096 x 4096 map of the shipped torus, one
#      and two threads, and rasterising's share (vek_bench_bake);
#   6b. reading: MB/s of scene and network files at two sizes ten times apart,
#      beside the library reading the same text without keeping order
#      (vek_bench_reading);
#   7. with --peers: POV-Ray and Blender's Cycles beside it in the same run
#      (benchmarks/peers/), installed from Debian when missing: the swatch
#      against their patterns, and the scene renderer against them on one scene.
#
# usage: scripts/bench.sh [--quick] [--peers] [build folder]   (default build-bench)
#   --quick  fewer repetitions and a smaller swatch, to see that it runs
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0 peers=0
while [[ "${1:-}" == --* ]]; do
  case "$1" in
    --quick) quick=1 ;;
    --peers) peers=1 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
build="${1:-$root/build-bench}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target vek_bench vek_bench_render vek_bench_scene vek_bench_bake vek_bench_reading vek \
  >/dev/null
if [[ $peers == 1 ]] && ! { command -v povray && command -v blender; } >/dev/null; then
  sudo=()
  [[ $(id -u) != 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update >/dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends povray blender >/dev/null
fi

if [[ $quick == 1 ]]; then
  reps=1 min_time=0.05 size=512 rounds=1 scale_size=256 whole_sizes="256 512" scene_size=480x270 bake_size=512
else
  reps=5 min_time=0.2 size=2048 rounds=5 scale_size=1024 whole_sizes="2048 4096" scene_size=1920x1080 bake_size=4096
fi

# One-thread figures are taken on one CPU, the faster one at the start: on a
# virtual machine one CPU can be slower than another for minutes at a time.
pin=()
if command -v taskset >/dev/null; then
  cpu=$("$build/bin/vek_bench_render" fastest-cpu)
  pin=(taskset -c "$cpu")
  echo "(one-thread benchmarks held on CPU $cpu, where a gallery network rendered fastest just now)"
fi

echo "== cost per sample: through the host, directly, connected; binding layer; allocations"
"${pin[@]}" "$build/bin/vek_bench" --benchmark_repetitions=$reps --benchmark_min_time=$min_time \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=console --benchmark_color=false > "$build/bench_detail.txt" || status=$?
sed -n '/^case /,$p' "$build/bench_detail.txt"
echo "(every run: $build/bench_detail.txt)"
echo
echo "== the swatch renderer, per sample"
"${pin[@]}" "$build/bin/vek_bench_render" figures --size $size --rounds $rounds
echo
echo "== thread scaling"
"$build/bin/vek_bench_render" scaling --size $scale_size --rounds $rounds
echo
echo "== the whole command"
VEK_BENCH_CPU="${cpu:-0}" "$root/benchmarks/whole_process.sh" --runs $rounds --sizes "$whole_sizes" "$build/bin/vek"
echo
echo "== the scene renderer, per camera sample"
"${pin[@]}" "$build/bin/vek_bench_scene" --rounds $rounds
"$build/bin/vek_bench_scene" --rounds $rounds --scaling
echo
echo "== baking"
"$build/bin/vek_bench_bake" --size $bake_size --rounds $rounds
echo
echo "== reading scene and network files"
"${pin[@]}" "$build/bin/vek_bench_reading" --benchmark_repetitions=$reps --benchmark_min_time=$min_time \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=console --benchmark_color=false | grep -E 'median|^Benchmark'
if [[ $peers == 1 ]]; then
  echo
  echo "== beside POV-Ray and Cycles"
  VEK_BENCH_CPU="${cpu:-0}" "$root/benchmarks/peers/run_peers.sh" --size $size --rounds $rounds "$build/bin/vek"
  echo
  echo "== the scene renderer beside POV-Ray and Cycles"
  VEK_BENCH_CPU="${cpu:-0}" "$root/benchmarks/peers/run_scene_peers.sh" --size "$scene_size" --rounds $rounds \
    "$build/bin/vek"
fi
exit "${status:-0}"
