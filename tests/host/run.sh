#!/usr/bin/env bash
# Runs the real-host suite: a private Xvfb (-noreset, so the pointer stays put), openbox as the
# window manager, and a session bus with an unlocked gnome-keyring.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
export BRAMLYNE_HOST_BIN=$(realpath "$build/BramlyneNative")
[ -x "$BRAMLYNE_HOST_BIN" ] || { echo "no host binary at $BRAMLYNE_HOST_BIN" >&2; exit 1; }

display=""
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }

Xvfb ":$display" -screen 0 1920x1080x24 -noreset -nolisten tcp > /tmp/bramlyne-xvfb-$display.log 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

files=("$@")
files=("${files[@]:1}")
[ ${#files[@]} -gt 0 ] || mapfile -t files < <(ls tests/host/*.test.mjs)

dbus-run-session -- bash -c '
  set -e
  # A keyring of its own, so no keyring of the machine (with another password) is prompted for.
  keyrings=$(mktemp -d)
  echo -n bramlyne-test | XDG_DATA_HOME="$keyrings" gnome-keyring-daemon --unlock --components=secrets > /dev/null 2>&1 || true
  openbox --config-file tests/host/openbox-rc.xml > /tmp/bramlyne-openbox-'"$display"'.log 2>&1 &
  ob=$!
  for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  rc=0
  # HOST_TEST_ARGS: extra node --test options (make test adds its reporters).
  node --test --test-concurrency=1 ${HOST_TEST_ARGS:-} "$@" || rc=$?
  kill $ob 2>/dev/null || true
  rm -rf "$keyrings"
  exit $rc
' bash "${files[@]}"
