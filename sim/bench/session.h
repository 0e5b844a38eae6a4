// One bench session: a firmware image from reset, the operator's writes, an encoder input (the
// motor plant, or recorded readings) and the outputs: telemetry bytes, trace, per-tick CSV, plot
// and a summary. `motorctl-sim` and `motorctl-pil` both run their sessions through this.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/bench/encoder_file.h"
#include "sim/bench/machine.h"
#include "sim/bench/operator_writes.h"
#include "sim/plant/motor_params.h"

namespace sim::bench {

// What one tick left, for the CSV, the plot and the summary.
struct TickRecord {
  uint64_t tick;
  double time_s;  // handler start, from reset
  uint8_t controller, velocity_position, velocity_model, position_model;
  int32_t set_frequency, set_position, frequency, position;
  double out, out_real;
  uint32_t compare;
  bool pd2;
  double current_a, speed_edges_per_s;  // the plant's, NaN on replay
  double theta[6];
};

struct SessionConfig {
  std::vector<OperatorWrite> writes;
  // Run length: `ticks` handler runs, else `seconds` of simulated time after reset.
  uint64_t ticks = 0;
  double seconds = 0.0;
  // Where the outputs go; empty = not written. "-" = standard output for the byte streams.
  std::string telemetry_path, trace_path, csv_path, plot_path;
  // Run only: the encoder readings as they stood at each tick's start, in the replay format, so
  // the run can be replayed.
  std::string record_encoder_path;
  std::string title = "motorctl on the simulated bench";
  bool progress = false;  // a progress line on stderr
  // Replay: the readings of the three encoder reads, one per tick. Without it the plant runs.
  std::optional<std::vector<EncoderReading>> replay;
  sim::plant::MotorParams motor;
  // Called with each tick's telemetry bytes as the tick sends them (a pseudo-terminal, say).
  std::function<void(const std::string& bytes, double time_s)> telemetry_sink;
  // The operator's console: called at each tick's start (after the scheduled writes) and after
  // its end; `stop_requested` true ends the run after the tick that has run.
  std::function<void(uint64_t tick)> at_tick_start, at_tick_end;
  std::function<bool()> stop_requested;
};

struct SessionResult {
  std::vector<TickRecord> ticks;
  std::vector<std::string> outputs_written;  // "trace: FILE", ...
  uint64_t boot_clocks = 0;
};

// Runs the session to its end; throws (std::runtime_error, InputError) with a message naming
// what went wrong, leaving no output file behind that looks complete.
SessionResult Run_Session(Machine& machine, const SessionConfig& config);

// The summary a person reads at the end of a run.
std::string Summary(const SessionConfig& config, const SessionResult& result);

}  // namespace sim::bench
