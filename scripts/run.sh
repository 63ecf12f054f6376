#!/usr/bin/env bash
# `make run`: the development chat server on loopback, then the client against it on the
# current display (a private Xvfb with openbox when there is none).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
port=${2:-3210}

# The server's own lines go to its log; this script says where it listens.
node devserver/server.mjs --port "$port" --web-port 0 --dist dist > "$build/devserver.log" 2>&1 &
server=$!
cleanup() { kill "$server" 2>/dev/null || true; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 1 100); do
  curl -fs "http://127.0.0.1:$port/api/version" > /dev/null 2>&1 && break
  sleep 0.1
done

if [ -z "${DISPLAY:-}" ]; then
  n=$(for d in $(seq 90 160); do [ -e "/tmp/.X11-unix/X$d" ] || { echo "$d"; break; }; done)
  echo "run: no display; starting the client under Xvfb on :$n (connect a VNC viewer or use DevTools)."
  Xvfb ":$n" -screen 0 1920x1080x24 -noreset -nolisten tcp > /dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  openbox > /dev/null 2>&1 &
fi

echo "run: chat server on http://127.0.0.1:$port; starting Bramlyne Native."
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session > /dev/null; then
  dbus-run-session -- "$build/BramlyneNative"
else
  "$build/BramlyneNative"
fi
