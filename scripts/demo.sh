#!/usr/bin/env bash
# The main job: installs what is missing, builds what the demonstration needs (the bench with the
# host build of the firmware, motorctl-sim) and runs the demonstration session on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "building motorctl-sim (the firmware on the virtual chip, with the bench) in build/host ..."
scripts/build.sh motorctl-sim
echo "running the demonstration: 56 simulated seconds (outputs in build/demo unless --out DIR)"
exec build/host/bin/motorctl-sim demo "$@"
