#!/usr/bin/env bash
# The host build and its tests under AddressSanitizer (with leak checking) and
# UndefinedBehaviorSanitizer, every error fatal (-fno-sanitize-recover). The bench programs the
# tests start write their reports to files instead of their standard error, so that a report
# from a child whose failure a test expects (a refused input exits 1 anyway) is not lost: any
# report left after the run fails it, and is printed.
# The preset links GCC's sanitizer runtimes statically: with the shared ones, UBSan loaded beside
# ASan ignores its log_path and would report only on the child's standard error. It also drops
# -Wmaybe-uninitialized, which the instrumentation makes fire falsely inside <regex>.
# Needs the target images (scripts/build.sh) for the emulator's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
reports=build/asan/sanitizer-reports
cmake --preset asan >/dev/null
cmake --build --preset asan
rm -rf "$reports"
mkdir -p "$reports"
status=0
ctest --preset asan "$@" || status=$?
shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  echo "sanitizer reports (${#found[@]}):"
  for report in "${found[@]}"; do
    echo "==== $report"
    head -n 60 "$report"
  done
  exit 1
fi
exit "$status"
