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

#include "sim/bench/machine/machine.h"
#include "sim/bench/outputs/run_digest.h"
#include "sim/bench/outputs/tick_record.h"
#include "sim/bench/runner/encoder_file.h"
#include "sim/bench/runner/operator_writes.h"
#include "sim/plant/motor_params.h"

namespace sim::bench {

struct SessionConfig {
  std::vector<OperatorWrite> writes;
  // Run length: `ticks` handler runs, else the ticks due within `seconds` of simulated time after
  // reset (tick_schedule.h: 200 a second; each starts a little after it is due, by what start-up
  // took, so the last may start just past `seconds`).
  uint64_t ticks = 0;
  double seconds = 0.0;
  // Where the outputs go; empty = not written. "-" = standard output for the byte streams. A
  // path that names a FIFO, a terminal, a device or a socket is written in place.
  std::string telemetry_path, trace_path, csv_path;
  std::vector<std::string> plot_paths;  // each gets the same figure, in its own format
  // Run only: the encoder readings as they stood at each tick's start, in the replay format, so
  // the run can be replayed.
  std::string record_encoder_path;
  // The plot's title; the command line puts the program that ran in it.
  std::string title = "motorctl";
  bool progress = false;  // a progress line on stderr
  // What-if, never the default: the QEI's speed register reports the edges of the last tick
  // scaled to per second, in place of the count of the last one-second velocity period.
  bool what_if_fresh_velocity = false;
  // Replay: the readings of the three encoder reads, one per tick. Without it the plant runs.
  std::optional<std::vector<EncoderReading>> replay;
  sim::plant::MotorParams motor;
  // Called with each tick's telemetry bytes as the tick sends them (a pseudo-terminal, say), and
  // the wall seconds the run has been held on purpose so far (see held_seconds).
  std::function<void(const std::string& bytes, double time_s, double held_s)> telemetry_sink;
  // The wall seconds something outside the session has held the run on purpose so far (a
  // debugger halting the core). The session adds the time the console held it (a pause); the
  // time-left estimate and the realtime pacing leave both out.
  std::function<double()> held_seconds;
  // Asked between ticks: a signal number (non-zero) ends the run there, every output complete.
  std::function<int()> stop_signal;
  // The operator's console: called at each tick's start (after the scheduled writes) and after
  // its end, with the telemetry the tick sent; `stop_requested` true, asked between ticks, ends
  // the run there.
  std::function<void(uint64_t tick)> at_tick_start;
  std::function<void(uint64_t tick, std::string_view telemetry)> at_tick_end;
  std::function<bool()> stop_requested;
  // Called with each tick's record once the tick is done (the live view).
  std::function<void(const TickRecord& record)> tick_sink;
  // Every tick's record in the result (tests). Without it the run keeps only its digest and a
  // thinned plot, so a long run's memory stays flat.
  bool keep_ticks = false;
};

struct SessionResult {
  std::vector<TickRecord> ticks;             // every tick, when kept (keep_ticks or a plot)
  RunDigest digest;                          // what the summary reports
  std::vector<std::string> outputs_written;  // "trace: FILE", ...
  uint64_t boot_clocks = 0;
  // The ticks the run was to have (for a run bounded by time, those due within it) and the tick
  // period that times were resolved with.
  uint64_t planned_ticks = 0;
  uint64_t tick_period_clocks = 0;
  uint64_t last_tick = 0;          // the last tick run to its end
  int stop_signal = 0;             // the signal that ended the run early, or 0
  bool stopped_by_output = false;  // a failed write ended it early
  // Outputs that could not be written, one message each (joined by "; "), empty when all were.
  // A failed write ends the run at the next tick; every other output is still finished up to
  // that tick and listed in outputs_written.
  std::string output_error;
};

// Runs the session to its end (or to a stop signal or a failed write, see above); throws
// (std::runtime_error, InputError) with a message naming what went wrong when it cannot run,
// leaving no output file behind that looks complete.
SessionResult Run_Session(Machine& machine, const SessionConfig& config);

// The summary a person reads at the end of a run.
std::string Summary(const SessionConfig& config, const SessionResult& result);

}  // namespace sim::bench
