#!/usr/bin/env bash
# Every test: installs what is missing, builds the target images and the host build, runs CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --preset host --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$@"
