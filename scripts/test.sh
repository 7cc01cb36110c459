#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero on any failure.
#   scripts/test.sh            both builds
#   scripts/test.sh --normal   only the normal build
#   scripts/test.sh --sanitize only the sanitizer build
# PULTIMP_WERROR=1 makes every compiler warning an error (CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=${PULTIMP_JOBS:-$(nproc)}
# Passed every time, so an earlier run's choice does not stick in the build's cache.
werror=-DPULTIMP_WERROR=OFF
[ "${PULTIMP_WERROR:-0}" = 1 ] && werror=-DPULTIMP_WERROR=ON

run_suite() {
  local dir=$1; shift
  # Called as a condition, where set -e does not hold: every step checks itself.
  scripts/setup.sh "$dir" "$@" || { echo "== build in $dir failed"; return 1; }
  echo "== tests in $dir"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 || return 1
}

mode=${1:-both}
case $mode in
  both | --normal | --sanitize) ;;
  *) echo "usage: scripts/test.sh [--normal | --sanitize]" >&2; exit 2 ;;
esac
status=0
summary=()
if [ "$mode" = both ] || [ "$mode" = --normal ]; then
  if run_suite build "$werror"; then summary+=("normal build: passed"); else summary+=("normal build: FAILED"); status=1; fi
fi
if [ "$mode" = both ] || [ "$mode" = --sanitize ]; then
  # Qt's own libraries are not instrumented; leak reports from them are not ours.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  if run_suite build-sanitize "$werror" -DPULTIMP_SANITIZE=ON -DPULTIMP_BENCH=OFF; then
    summary+=("sanitizer build: passed")
  else
    summary+=("sanitizer build: FAILED")
    status=1
  fi
fi
echo "== summary"
printf '   %s\n' "${summary[@]}"
exit $status
