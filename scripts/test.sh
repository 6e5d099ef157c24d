#!/usr/bin/env bash
# The test suite.
#
#   scripts/test.sh         installs what is missing (scripts/setup.sh), builds
#                           everything plainly into build/ and runs the whole
#                           ctest suite there, the look-dev page's browser test
#                           included (headless Chromium from Debian; its driver,
#                           puppeteer-core, installed by a set-up test of the suite
#                           from the lock file): the newcomer's check, minutes.
#   scripts/test.sh --all   everything CI runs: the plain suite, then in build
#                           folders of their own the suite under AddressSanitizer
#                           with UndefinedBehaviorSanitizer, a clang build, each
#                           fuzz target for a few seconds under clang's
#                           sanitizers, the concurrency tests under
#                           ThreadSanitizer, and the Windows plug-ins under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

all=0
case "${1:-}" in
  "") ;;
  --all) all=1 ;;
  -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "test.sh: unknown option \"$1\" (usage: scripts/test.sh [--all])" >&2; exit 2 ;;
esac

step() { printf '\n==== %s\n' "$*"; }

"$root/scripts/setup.sh"

step "plain build"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

[[ $all == 1 ]] || exit 0

step "AddressSanitizer + UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" "$root/build-asan" -DVEK_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs" -LE bound

step "clang build"
CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-clang"
ctest --test-dir "$root/build-clang" --output-on-failure -j"$jobs"

step "fuzz targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer), briefly"
"$root/scripts/fuzz.sh" 20

step "ThreadSanitizer (concurrency tests)"
"$root/scripts/build.sh" "$root/build-tsan" -DVEK_SANITIZE=thread -DVEK_BUILD_STAND_IN=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build-tsan" --output-on-failure -R Concurrent

step "Windows plug-ins under wine"
"$root/scripts/windows-tests.sh"
