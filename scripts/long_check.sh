#!/usr/bin/env bash
# The double routines' long check (N random cases per routine against the PC), one process per
# routine side by side. Usage: scripts/long_check.sh [N] [TARGET_DIR]; exits 1 if any result differs.
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-100000000}"
target="${2:-build/target}"
bench=build/host/tests/soft_double/soft_double_benchmark
[[ -x "$bench" ]] || { echo "long_check: build the host preset first ($bench is missing)" >&2; exit 2; }
logs="$(mktemp -d)"
pids=()
routines=(__aeabi_dadd __aeabi_dsub __aeabi_dmul __aeabi_ddiv __aeabi_d2uiz Divide_Elements Matrix_Product)
for routine in "${routines[@]}"; do
  "$bench" --check "$count" --only "$routine" "$target" >"$logs/$routine" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!routines[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$logs/${routines[$i]}"
done
rm -rf "$logs"
exit "$status"
