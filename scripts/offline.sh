#!/usr/bin/env bash
# Runs a command in a network namespace of its own where only loopback exists, so nothing a
# test starts (WebRTC candidates and checks, STUN look-ups, stray requests) can reach another
# address. Needs root (CI and the set-up machines run as root); elsewhere it says so and runs
# the command as it is.
set -euo pipefail
if [ "${BRAMLYNE_OFFLINE:-}" = 1 ]; then exec "$@"; fi
if unshare -n true 2> /dev/null; then
  exec unshare -n env BRAMLYNE_OFFLINE=1 bash -c 'ip link set lo up && exec "$@"' bash "$@"
fi
echo "offline: no network namespace can be made here (not root); running with the machine's network" >&2
exec "$@"
