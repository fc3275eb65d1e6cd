#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 20; 0 skips)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-20}
[ "$seconds" -gt 0 ] || exit 0
build_dir=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DLKP_FUZZ=ON -DLKP_BUILD_TESTS=OFF -DLKP_BUILD_BENCH=OFF > /dev/null
cmake --build "$build_dir"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One target a core at a time: each is a single process.
run_one() {
  local fuzzer=$1 name corpus seeds=()
  name=$(basename "$fuzzer")
  corpus=$build_dir/corpus/$name
  mkdir -p "$corpus"
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  if "$fuzzer" -max_total_time="$seconds" -seed=1 -print_final_stats=0 "$corpus" "${seeds[@]}" \
      > "$build_dir/$name.log" 2>&1; then
    echo "fuzz: $name clean for ${seconds}s"
  else
    echo "fuzz: $name FAILED"; tail -40 "$build_dir/$name.log"; return 1
  fi
}
export -f run_one
export build_dir root seconds
# The build's _autogen folders are not targets.
find "$build_dir/fuzz" -maxdepth 1 -type f -perm -u+x -name 'fuzz_*' | sort |
  xargs -P "$(nproc)" -I{} bash -c 'run_one "$1"' _ {}
