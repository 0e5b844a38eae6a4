#!/usr/bin/env bash
# Takes the README's picture of the live view: the bench runs in real time with a setpoint step
# and a switch to the adaptive controller, and headless Chromium photographs its page 12 s in,
# as the browser test reads it. Usage: scripts/live_screenshot.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/live-view.png}"
sim=build/host/sim/bench/motorctl-sim
browser=$(command -v chromium || true)
[ -x "$sim" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
[ -n "$browser" ] || { echo "needs Chromium (Debian package chromium)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'kill "$bench" 2>/dev/null || true; rm -rf "$scratch"' EXIT
"$sim" run --realtime --seconds 14 --serve 0 --quiet \
  --set Set_Frequency=150@1s --set Controller=1@8s 2>"$scratch/bench.err" &
bench=$!
for _ in $(seq 50); do
  grep -q 'live view on' "$scratch/bench.err" && break
  sleep 0.1
done
url=$(grep -o 'http://[0-9.:]*/' "$scratch/bench.err")
sleep 11
# The page watches for one second of the stream and then rests, so the browser can take it.
"$browser" --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
  --user-data-dir="$scratch/profile" --window-size=1400,1020 --virtual-time-budget=5000 \
  --screenshot="$(realpath -m "$out")" "${url}?watch=1" 2>"$scratch/browser.err" ||
  { cat "$scratch/browser.err" >&2; exit 1; }
wait "$bench"
echo "wrote $out"
