#!/usr/bin/env bash
# The main job: installs what is missing, builds both images and the bench, and runs the
# demonstration session on the simulated bench.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
exec build/host/bin/motorctl-sim demo "$@"
