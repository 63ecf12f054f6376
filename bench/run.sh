#!/usr/bin/env bash
# Benchmarks under a private Xvfb: start-up time and peak memory of the host against a bare
# Qt WebEngine view showing the same page, then the memory of six windows at rest against
# Chromium in app mode, the render rates, and room voice with 2, 4 and 6 hosts in one room.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
n=$(for d in $(seq 161 220); do [ -e "/tmp/.X11-unix/X$d" ] || { echo "$d"; break; }; done)
Xvfb ":$n" -screen 0 1920x1080x24 -noreset -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
export DISPLAY=":$n"
node bench/startup.mjs "$build/BramlyneNative" "$build/bench/bare_view"
BRAMLYNE_HOST_BIN=$(realpath "$build/BramlyneNative") node bench/memory.mjs
node bench/render.mjs
BRAMLYNE_HOST_BIN=$(realpath "$build/BramlyneNative") node bench/voice.mjs
