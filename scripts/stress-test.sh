#!/usr/bin/env bash
# Runs `make test` while N busy loops load the machine, as a busy CI machine would: by default
# STRESS_FACTOR (3) loops per core, the load the suites must hold at; the loops are stopped by
# their process ids afterwards, whatever the outcome.
# Extra arguments go to make (for example BUILD_DIR=build-stress). Exits with make's status.
# Usage: scripts/stress-test.sh [make arguments...]
#   STRESS_LOAD=N sets the number of loops outright; else STRESS_FACTOR=F gives F x nproc.
set -uo pipefail
cd "$(dirname "$0")/.."
factor="${STRESS_FACTOR:-3}"
[[ "$factor" =~ ^[0-9]+$ ]] || { echo "stress-test: STRESS_FACTOR must be a whole number" >&2; exit 2; }
n="${STRESS_LOAD:-$(( factor * $(nproc) ))}"
[[ "$n" =~ ^[0-9]+$ ]] || { echo "stress-test: STRESS_LOAD must be a number" >&2; exit 2; }

pids=()
stop_load() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM

for _ in $(seq 1 "$n"); do
  ( while :; do :; done ) &
  pids+=("$!")
done
echo "stress-test: $n busy loops running (pids ${pids[*]}); load $(cut -d' ' -f1-3 /proc/loadavg)"

started=$(date +%s)
make test "$@"
rc=$?
echo "stress-test: make test exited $rc after $(( $(date +%s) - started )) s under $n busy loops; load $(cut -d' ' -f1-3 /proc/loadavg)"
stop_load
exit $rc
