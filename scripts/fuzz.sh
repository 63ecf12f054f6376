#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build folder of their own and runs each briefly
# from its seed corpus. Usage: scripts/fuzz.sh [BUILD_DIR] (the fuzz build goes to BUILD_DIR-fuzz).
# FUZZ_SECONDS sets how long each target runs (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}-fuzz"
seconds="${FUZZ_SECONDS:-30}"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAMLYNE_FUZZ=ON \
  -DBRAMLYNE_DEFAULT_SERVER_URL=http://127.0.0.1:3210 > /dev/null
# Only the fuzz targets and what they link: the core library, not the web-engine platform.
cmake --build "$build" -j "$(nproc)" --target dispatch_fuzz

# Findings and new inputs stay in the build folder; the seed corpus in the tree is read only.
work="$build/fuzz-work"
mkdir -p "$work/corpus" "$work/artifacts"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}" \
  "$build/tests/fuzz/dispatch_fuzz" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" tests/fuzz/corpus
echo "fuzz: dispatch_fuzz ran ${seconds}s without a finding"
