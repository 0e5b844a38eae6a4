#!/usr/bin/env bash
# The adaptive velocity loop from a clean reset on a grid of motors: mechanical time constant
# (3 ms to 3 s, by the rotor inertia) x top speed (about 200, 3,200 and 12,700 edges/s, by the
# encoder lines), both reference models, as built and with the fresh-velocity what-if. The
# setpoint is half the top speed from reset on; a run holds it when the plant's speed stays
# within +-5 % of it over the last 2 s of 20. Needs a host build (scripts/build.sh motorctl-sim).
set -euo pipefail
cd "$(dirname "$0")/.."
sim=build/host/bin/motorctl-sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-8s %-7s %-6s %-26s %-26s\n' "tau" "lines" "model" "as built" "what-if fresh-velocity"
for inertia in 3e-7 3e-6 3e-5 3e-4; do
  tau=$(awk -v j="$inertia" 'BEGIN { printf "%g s", j * 4 / 0.02 / 0.02 }')
  for lines_setpoint in 16:100 250:1600 1000:6000; do
    lines=${lines_setpoint%:*}
    setpoint=${lines_setpoint#*:}
    for model in 1 2; do
      results=()
      for what_if in "" "--what-if fresh-velocity"; do
        # shellcheck disable=SC2086 # the what-if is two words or none
        "$sim" run --quiet --seconds 20 --motor-param inertia_rotor="$inertia" \
          --motor-param inertia_load=0 --motor-param encoder_lines="$lines" \
          --set Controller=1 --set Velocity_Model="$model" --set Set_Frequency="$setpoint" \
          --csv "$work/run.csv" $what_if
        # The plant's speed is the 7th field from the end (the mode may hold a comma).
        results+=("$(awk -F, -v sp="$setpoint" 'NR > 1 && $2 > 18 {
            v = $(NF - 6); n++; sum += v
            if (v < sp * 0.95 || v > sp * 1.05) out++
          }
          END { printf "%s, mean %.0f", out ? "fails" : "holds", sum / n }' "$work/run.csv")")
      done
      printf '%-8s %-7s %-6s %-26s %-26s\n' "$tau" "$lines" "$model" "${results[0]}" "${results[1]}"
    done
  done
done
