#!/usr/bin/env bash
# The test command: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (LKP_BUILD_TYPE=Release|Debug|Thread to change), runs the fuzzers for
# a bounded time (LKP_FUZZ_SECONDS per target, 0 skips) and every test (LKP_TEST_JOBS at a time,
# one a core unless set).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_type=${LKP_BUILD_TYPE:-Sanitize}
build_dir=${LKP_BUILD_DIR:-$root/build-$(echo "$build_type" | tr '[:upper:]' '[:lower:]')}

"$root/scripts/setup.sh" "$build_dir" "$build_type"
# The tests also run in Czech, as a Czech user's session would.
if ! locale -a 2>/dev/null | grep -qix 'cs_CZ.utf8'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp}

# The fuzzers run first, so that the test summary stays the last thing printed.
"$root/scripts/fuzz.sh" "${LKP_FUZZ_SECONDS:-20}"

ctest --test-dir "$build_dir" --output-on-failure -j "${LKP_TEST_JOBS:-$(nproc)}"
