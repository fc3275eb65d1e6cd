#!/usr/bin/env bash
# Sets up, builds and starts the camera server monitoring the built-in "Test pattern" device
# (headless when there is no display). Extra arguments go to lkpsrv, e.g. --port 6000.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${LKP_BUILD_DIR:-$root/build-run}

# Only the programs: the tests and benchmarks have their own builds.
"$root/scripts/setup.sh" "$build_dir" Release -DLKP_BUILD_TESTS=OFF -DLKP_BUILD_BENCH=OFF

args=(--monitor "Test pattern")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
  args+=(--headless)
fi
exec "$build_dir/apps/lkpsrv/lkpsrv" "${args[@]}" "$@"
