#!/usr/bin/env bash
# Sets up, builds and starts the camera server monitoring the built-in "Test pattern" device in
# the background, then the console watching it and recording (both headless when there is no
# display). The console's end ends the server; Ctrl+C ends both, the console first. LKP_PORT sets
# the port (5431); extra arguments go to lkpcon. LKP_SKIP_BUILD=1 runs the programs already in
# LKP_BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${LKP_BUILD_DIR:-$root/build-run}
port=${LKP_PORT:-5431}

if [[ -z "${LKP_SKIP_BUILD:-}" ]]; then
  # Only the programs: the tests and benchmarks have their own builds.
  "$root/scripts/setup.sh" "$build_dir" Release -DLKP_BUILD_TESTS=OFF -DLKP_BUILD_BENCH=OFF
fi

server_args=(--monitor "Test pattern" --port "$port")
console_args=(--server "127.0.0.1:$port" --record)
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
  server_args+=(--headless)
  console_args+=(--headless)
fi

# Each program runs in a session of its own, so that the terminal's Ctrl+C (or hang-up), which
# reaches the whole foreground job, comes to this script alone: it ends the console while the
# server still serves it, then the server.
setsid "$build_dir/apps/lkpsrv/lkpsrv" "${server_args[@]}" &
server_pid=$!
trap 'kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" || true' EXIT
# The console's first connect is its only one when refused: wait until the server listens.
for _ in $(seq 300); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || exit 1
  sleep 0.1
done

setsid "$build_dir/apps/lkpcon/lkpcon" "${console_args[@]}" "$@" &
console_pid=$!
trap 'kill -INT "$console_pid" 2>/dev/null || true' INT TERM
trap 'kill -HUP "$console_pid" 2>/dev/null || true' HUP
while true; do
  wait "$console_pid" && status=0 || status=$?
  kill -0 "$console_pid" 2>/dev/null || break  # else the wait only ended for a signal
done
exit "$status"
