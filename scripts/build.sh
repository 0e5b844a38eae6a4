#!/usr/bin/env bash
# Configures and builds both presets: the firmware images for the chip, then the host build.
# Ninja uses every core; CMAKE_BUILD_PARALLEL_LEVEL=N limits it to N jobs. Arguments name host
# targets to build instead of all of them (scripts/demo.sh builds only motorctl-sim).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure_preset.sh
if [ $# -eq 0 ]; then
  configure_preset target
  cmake --build --preset target
fi
configure_preset host
targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
cmake --build --preset host "${targets[@]}"
