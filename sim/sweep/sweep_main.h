// The sweep commands of the bench programs: `sweep`, `sweep-merge` and `sweep-plot`, beside
// `run`, `replay` and `demo`, for motorctl-sim and motorctl-pil alike.
//
//   sweep SPEC.toml --out DIR [--jobs N] [--shard I/N]   run every case (of the shard)
//   sweep --resume DIR [--jobs N]                        run the cases DIR is missing
//   sweep --list SPEC.toml                               one line per case, nothing run
//   sweep --case K SPEC.toml [run options]               case K as a `run`, with its outputs
//   sweep-merge --out DIR SHARD_DIR...                   the shards' results as one sweep's
//   sweep-plot RESULTS.csv --x AXIS [--y AXIS] --metric NAME --out FILE
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bench/cli/bench_cli.h"
#include "sim/sweep/case_metrics.h"

namespace sim::sweep {

// What a machine measures of a case beyond the bench's own metrics (the emulator's cycles).
class TickMeter {
 public:
  virtual ~TickMeter() = default;
  virtual void after_tick(uint64_t tick) = 0;
  virtual MetricFields fields() const = 0;
};

struct SweepHooks {
  std::vector<MetricInfo> machine_metrics;
  // A meter for the next case on `machine` (which has just been reset by the run).
  std::function<std::unique_ptr<TickMeter>(sim::bench::Machine& machine)> meter;
  // What besides the spec makes the results (the program, the image's bytes): hashed with it.
  std::function<std::string()> identity;
};

// The program's main: the sweep commands here, every other command to Bench_Main.
int Bench_Or_Sweep_Main(int argc, char** argv, std::string_view program, sim::bench::CliHooks& cli,
                        SweepHooks& sweep);

}  // namespace sim::sweep
