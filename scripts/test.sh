#!/usr/bin/env bash
# Every test: installs what is missing, builds the target images and the host build, runs CTest
# (the parsers' fuzz targets among the tests, each for a few seconds), then the host tests again
# under the sanitizers (scripts/sanitize.sh). Options go to both CTest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --preset host --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$@"
scripts/sanitize.sh --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$@"
