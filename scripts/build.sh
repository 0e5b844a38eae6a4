#!/usr/bin/env bash
# Configures and builds both presets: the firmware images for the chip, then the host build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset target >/dev/null
cmake --build --preset target
cmake --preset host >/dev/null
cmake --build --preset host
