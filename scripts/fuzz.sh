#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 600) from its seed corpus, fuzz/corpus/<target>/. New inputs go to
# build-fuzz/corpus/<target>/, a finding to build-fuzz/findings/<target>/, and
# each run's log to build-fuzz/<target>.log. Exits non-zero on a finding.
#
# usage: scripts/fuzz.sh [SECONDS] [target...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build=$root/build-fuzz
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_grid_multiout fuzz_mixer fuzz_distance fuzz_replace_alpha fuzz_network fuzz_declaration fuzz_scene fuzz_gltf)
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_FUZZ=ON \
  -DVEK_SANITIZE=address,undefined -DVEK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

status=0
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  printf '%-22s ' "$t"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/$t.log" 2>&1; then
    # The last status line: executions, coverage and features.
    grep -E '^#[0-9]+' "$build/$t.log" | tail -1 || true
  else
    status=1
    echo "FINDING (see $build/$t.log and $build/findings/$t/)"
  fi
done
exit $status
