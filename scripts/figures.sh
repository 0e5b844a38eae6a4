#!/usr/bin/env bash
# Runs the emulator's benchmarks on the built images and writes their figures into the READMEs,
# between the `<!-- figures:NAME -->` and `<!-- /figures -->` lines, so that no figure there is
# typed by hand:
#
#   README.md                              the emulated image's rows of the performance figures
#   pil/README.md                          the emulator's figures table
#   board/soft_double/README.md            the double routines' speed table
#
# The cycle figures are the timing model's and the same on every run; speeds in ticks per wall
# second are given as the range of RUNS runs (default 3) with the machine's cores, since a shared
# machine's load moves them.
#
#   scripts/figures.sh [--runs N] [--print]     (--print: show the blocks, write nothing)
#
# Needs both presets built (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
print_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs)
      runs="${2:?--runs wants a count}"
      shift 2
      ;;
    --print)
      print_only=1
      shift
      ;;
    *)
      echo "usage: scripts/figures.sh [--runs N] [--print]" >&2
      exit 2
      ;;
  esac
done
case "$runs" in
  '' | *[!0-9]* | 0)
    echo "scripts/figures.sh: --runs wants a positive count, not '$runs'" >&2
    exit 2
    ;;
esac

pil=build/host/bin/motorctl-pil
bench=build/host/tests/pil/pil_benchmark
doubles=build/host/tests/soft_double/soft_double_benchmark
image=build/target/motorctl.elf
for file in "$pil" "$bench" "$doubles" "$image" build/host/bin/tickblink-pil build/target/tickblink.elf; do
  if [ ! -e "$file" ]; then
    echo "scripts/figures.sh: no $file (build both presets first: scripts/build.sh)" >&2
    exit 1
  fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "figures: adaptive control in the four modes, $runs runs each" >&2
modes=(
  "position variable:--set Velocity_Position=1 --set Forgetting_Type=1 --set Set_Position=400@1s"
  "position constant:--set Velocity_Position=1 --set Forgetting_Type=0 --set Set_Position=400@1s"
  "velocity variable:--set Velocity_Position=0 --set Forgetting_Type=1 --set Set_Frequency=150@1s"
  "velocity constant:--set Velocity_Position=0 --set Forgetting_Type=0 --set Set_Frequency=150@1s"
)
n=0
for mode in "${modes[@]}"; do
  name=${mode%%:*}
  # shellcheck disable=SC2206
  sets=(${mode#*:})
  for run in $(seq "$runs"); do
    "$pil" run --seconds 10 --quiet --set Controller=1 "${sets[@]}" \
      --report "$out/adaptive_${n}_${run}.txt"
  done
  echo "$name" >"$out/adaptive_${n}.name"
  n=$((n + 1))
done

echo "figures: PID at rest (pil_benchmark), $runs runs" >&2
for run in $(seq "$runs"); do
  "$bench" "$image" >"$out/rest_${run}.txt"
done

echo "figures: tickblink, $runs runs" >&2
for run in $(seq "$runs"); do
  "$bench" build/target/tickblink.elf 300 >"$out/blink_slices_${run}.txt"
  start=$(date +%s.%N)
  build/host/bin/tickblink-pil --seconds 3600 >/dev/null
  echo "$start $(date +%s.%N)" >"$out/blink_run_${run}.txt"
done

echo "figures: the double routines (soft_double_benchmark)" >&2
"$doubles" build/target >"$out/doubles.txt"
arm-none-eabi-size "$image" >"$out/size.txt"
nproc >"$out/cores.txt"

python3 - "$out" "$runs" "$print_only" <<'EOF'
import glob, os, re, sys

out, runs, print_only = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
cores = open(f"{out}/cores.txt").read().strip()

def grab(pattern, text, what):
    m = re.search(pattern, text)
    if not m:
        sys.exit(f"scripts/figures.sh: no {what} in the benchmark's output")
    return m

def spread(values, fmt="{:,.0f}"):
    lo, hi = min(values), max(values)
    return fmt.format(lo) if fmt.format(lo) == fmt.format(hi) else fmt.format(lo) + "-" + fmt.format(hi)

# Adaptive control, one row a mode.
modes = []
for n in range(4):
    name = open(f"{out}/adaptive_{n}.name").read().strip()
    reports = [open(f).read() for f in sorted(glob.glob(f"{out}/adaptive_{n}_*.txt"))]
    r = reports[0]
    c = grab(r"tick handler cycles \(estimated\): min (\d+), mean ([\d.]+), max (\d+) \(([\d.]+) %", r, "tick cycles")
    u = grab(r"worst tick under the stated uncertainties: (\d+)-(\d+) cycles \(([\d.]+)-([\d.]+) %", r, "tick range")
    ins = grab(r"tick handler instructions: min (\d+), mean ([\d.]+), max (\d+)", r, "tick instructions")
    st = grab(r"stack high-water: (\d+) of (\d+) bytes", r, "stack")
    speeds = [float(grab(r"wall time: [\d.]+ s, (\d+) ticks per second, ([\d.]+) x real time", t, "speed").group(1)) for t in reports]
    reals = [float(grab(r"wall time: [\d.]+ s, (\d+) ticks per second, ([\d.]+) x real time", t, "speed").group(2)) for t in reports]
    period = int(grab(r"period (\d+) clocks", r, "period").group(1))
    modes.append(dict(name=name, min=int(c.group(1)), mean=float(c.group(2)), max=int(c.group(3)),
                      pct=float(c.group(4)), high=int(u.group(2)), high_pct=float(u.group(4)),
                      imean=float(ins.group(2)), imax=int(ins.group(3)), stack=int(st.group(1)),
                      stack_size=int(st.group(2)), speed=speeds, real=reals, period=period))

rest = [open(f).read() for f in sorted(glob.glob(f"{out}/rest_*.txt"))]
rest_speed = [float(grab(r"ticks\s+\d+ in [\d.]+ s wall: (\d+) ticks/s, ([\d.]+) x real time", t, "speed").group(1)) for t in rest]
rest_real = [float(grab(r"ticks\s+\d+ in [\d.]+ s wall: (\d+) ticks/s, ([\d.]+) x real time", t, "speed").group(2)) for t in rest]
rest_ins = grab(r"handler instructions min (\d+)\s+mean ([\d.]+)\s+max (\d+)", rest[0], "instructions")
rest_cyc = grab(r"handler cycles \(est\) min (\d+)\s+mean ([\d.]+)\s+max (\d+)", rest[0], "cycles")
rest_stack = grab(r"stack high water\s+(\d+) of (\d+) bytes", rest[0], "stack")

blink = [open(f).read() for f in sorted(glob.glob(f"{out}/blink_slices_*.txt"))]
blink_speed = [float(grab(r"ticks\s+\d+ in [\d.]+ s wall: (\d+) ticks/s, ([\d.]+) x real time", t, "speed").group(1)) for t in blink]
blink_real = [float(grab(r"ticks\s+\d+ in [\d.]+ s wall: (\d+) ticks/s, ([\d.]+) x real time", t, "speed").group(2)) for t in blink]
blink_ins = grab(r"handler instructions min (\d+)\s+mean ([\d.]+)\s+max (\d+)", blink[0], "instructions")
blink_cyc = grab(r"handler cycles \(est\) min (\d+)\s+mean ([\d.]+)\s+max (\d+)", blink[0], "cycles")
blink_wall = []
for f in sorted(glob.glob(f"{out}/blink_run_*.txt")):
    a, b = open(f).read().split()
    blink_wall.append(float(b) - float(a))

size = open(f"{out}/size.txt").read().split("\n")[1].split()
text, data, bss = int(size[0]), int(size[1]), int(size[2])
flash, ram = text + data, data + bss

doubles = open(f"{out}/doubles.txt").read()
rows = {}
for line in doubles.splitlines():
    m = re.match(r"(__aeabi_\w+)\s+(.+?)\s{2,}([\d.]+) \[\s*(\d+)-\s*(\d+)\]\s+([\d.]+) \[\s*(\d+)-\s*(\d+)\]", line)
    if m:
        rows[(m.group(1), m.group(2).strip())] = m.groups()
kernel = grab(r"Matrix_Product\s+normal, 2\^\+-4\s+([\d.]+) a term \(([\d.]+) a call of (\d+) terms", doubles, "kernel figures")
divide = grab(r"Divide_Elements\s+normal, 2\^\+-4\s+([\d.]+) an element", doubles, "division figures")

p = modes[0]
period = p["period"]
blocks = {}
cmd = ("`motorctl-pil run --seconds 10 --set Controller=1 --set Velocity_Position=1 "
       "--set Forgetting_Type=1 --set Set_Position=400@1s --report -` (velocity: "
       "`Velocity_Position=0`, `Set_Frequency=150@1s`; constant forgetting: `Forgetting_Type=0`)")
worst = ", ".join(f"{m['name']} {m['max']:,} ({m['max']:,}-{m['high']:,} under the stated uncertainties)" for m in modes)
blocks["readme"] = "\n".join([
    f"Written by `scripts/figures.sh` ({runs} run{'s' if runs > 1 else ''} each, {cores} cores, other builds running).",
    "",
    "| what | figure | how |",
    "|---|---|---|",
    f"| emulated image, PID at rest | {spread(rest_speed)} ticks per wall second ({spread(rest_real, '{:.1f}')} x real time); handler {rest_ins.group(3)} instructions, {rest_cyc.group(3)} est. cycles ({100 * int(rest_cyc.group(3)) / period:.2f} % of the tick) | `build/host/tests/pil/pil_benchmark` |",
    f"| emulated image, adaptive control with the plant | {spread([s for m in modes for s in m['speed']])} ticks per wall second ({spread([x for m in modes for x in m['real']], '{:.1f}')} x real time); worst handler, est. cycles: {worst}; position, variable forgetting: {100 * p['max'] / period:.1f} % of the {period:,}-clock tick, mean {p['mean']:,.0f} | {cmd} |",
    f"| emulated image, stack high-water mark | {max(m['stack'] for m in modes)} of {p['stack_size']} bytes (adaptive control) | same |",
    f"| double routines on the chip, est. cycles a call (call and return included; libgcc's in brackets) | dadd {rows[('__aeabi_dadd', 'normal, 2^+-4')][2]} ({rows[('__aeabi_dadd', 'normal, 2^+-4')][5]}), dsub {rows[('__aeabi_dsub', 'normal, 2^+-4')][2]} ({rows[('__aeabi_dsub', 'normal, 2^+-4')][5]}), dmul {rows[('__aeabi_dmul', 'normal, 2^+-4')][2]} ({rows[('__aeabi_dmul', 'normal, 2^+-4')][5]}), ddiv {rows[('__aeabi_ddiv', 'normal, 2^+-4')][2]} ({rows[('__aeabi_ddiv', 'normal, 2^+-4')][5]}), d2uiz {rows[('__aeabi_d2uiz', 'normal, 2^+-30')][2]} ({rows[('__aeabi_d2uiz', 'normal, 2^+-30')][5]}); the matrix kernel {kernel.group(1)} a term, the element-wise division {divide.group(1)} an element | `build/host/tests/soft_double/soft_double_benchmark build/target` |",
    f"| `motorctl` image | {flash / 1024:.1f} KiB flash ({text:,} B text + {data} B data), {ram / 1024:.1f} KiB RAM ({ram:,} B, {p['stack_size']} B of it the stack) | `arm-none-eabi-size build/target/motorctl.elf` |",
])

pil_rows = [
    "| image, load | ticks per wall second | handler instructions per tick | est. cycles per tick (worst under the stated uncertainties) |",
    "| --- | --- | --- | --- |",
    f"| motorctl, PID at rest, bench slices (`pil_benchmark`) | {spread(rest_speed)} ({spread(rest_real, '{:.0f}')} x real time) | {rest_ins.group(3)} | {rest_cyc.group(3)} ({100 * int(rest_cyc.group(3)) / period:.2f} % of {period}) |",
]
for m in modes:
    pil_rows.append(
        f"| motorctl, adaptive {m['name']} forgetting with the plant (`motorctl-pil run`) | {spread(m['speed'])} ({spread(m['real'], '{:.1f}')} x real time) | mean {m['imean']:.0f}, max {m['imax']} | mean {m['mean']:.0f}, max {m['max']} ({m['pct']:.1f} %; {m['max']}-{m['high']}, {m['pct']:.1f}-{m['high_pct']:.1f} %) |")
pil_rows.append(
    f"| tickblink, its steady background loop counted in time (`tickblink-pil --seconds 3600`) | {spread([360000 / w for w in blink_wall])} ({spread(blink_wall, '{:.1f}')} s wall for 3600 s, {spread([3600 / w for w in blink_wall])} x real time) | {blink_ins.group(3)} | {blink_cyc.group(3)} |")
pil_rows.append(
    f"| tickblink in the bench's 1001-clock slices (`pil_benchmark build/target/tickblink.elf 300`) | {spread(blink_speed)} ({spread(blink_real, '{:.1f}')} x real time) | {blink_ins.group(3)} | {blink_cyc.group(3)} |")
blocks["pil"] = "\n".join([f"Written by `scripts/figures.sh` ({runs} run{'s' if runs > 1 else ''} each, {cores} cores, other builds running); stack high-water mark {max(m['stack'] for m in modes)} of {p['stack_size']} bytes in adaptive control, {rest_stack.group(1)} in PID at rest.", ""] + pil_rows)

sd = ["| routine | ours, 2^+-4 | ours, 2^+-30 | libgcc, 2^+-4 | libgcc, 2^+-30 |", "|---|---|---|---|---|"]
for r in ["__aeabi_dadd", "__aeabi_dsub", "__aeabi_dmul", "__aeabi_ddiv"]:
    a, b = rows[(r, "normal, 2^+-4")], rows[(r, "normal, 2^+-30")]
    sd.append(f"| `{r}` | {a[2]} [{a[3]}-{a[4]}] | {b[2]} [{b[3]}-{b[4]}] | {a[5]} | {b[5]} |")
for r in ["__aeabi_dcmplt", "__aeabi_d2uiz"]:
    b = rows[(r, "normal, 2^+-30")]
    sd.append(f"| `{r}` | | {b[2]} [{b[3]}-{b[4]}] | | {b[5]} |")
a = rows[("__aeabi_i2d", "random int32")]
sd.append(f"| `__aeabi_i2d` (random int32) | {a[2]} | | {a[5]} | |")
sd.append("")
sd.append(f"The matrix kernel `Matrix_Product` (1 x 1 products of six terms from +0.0, normal operands "
          f"near 1): {kernel.group(1)} cycles a term, {kernel.group(2)} a call from its first "
          "instruction to its return. The element-wise division `Divide_Elements` (6 x 6 blocks of "
          f"normal dividends near 1): {divide.group(1)} cycles an element, the call included.")
blocks["soft_double"] = "\n".join(sd)

targets = {"readme": "README.md", "pil": "pil/README.md",
           "soft_double": "board/soft_double/README.md"}
for key, path in targets.items():
    if print_only:
        print(f"--- {path}\n{blocks[key]}\n")
        continue
    text = open(path).read()
    pattern = re.compile(r"(<!-- figures:%s -->\n)(?:.*?\n)?(<!-- /figures -->)" % key, re.S)
    if not pattern.search(text):
        sys.exit(f"scripts/figures.sh: {path} has no <!-- figures:{key} --> block")
    text = pattern.sub(lambda m: m.group(1) + blocks[key] + "\n" + m.group(2), text, count=1)
    open(path, "w").write(text)
    print(f"figures: wrote {path}", file=sys.stderr)
EOF
