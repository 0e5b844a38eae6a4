// The operator's writes, as a debugger would make them between ticks: by variable name, at a
// tick (0 = before start-up, N = just before tick N's handler) or at a time in seconds after reset
// (just before the tick due nearest it, see tick_schedule.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bench/machine/variable_values.h"

namespace sim::bench {

struct OperatorWrite {
  ElementRef target;
  uint64_t bits = 0;
  bool at_time = false;  // true: `seconds` says when, else `tick`
  uint64_t tick = 0;
  double seconds = 0.0;
  std::string text;    // NAME=VALUE as given, for the summary
  std::string origin;  // "--set" or "FILE:LINE"
};

// NAME=VALUE, NAME=VALUE@N or NAME=VALUE@Ts. Throws std::invalid_argument saying what is wrong.
OperatorWrite Parse_Set(const Machine& machine, std::string_view argument);

// WRITES.csv: `tick,name,value`, rows in file order. Throws InputError naming file, line, field.
std::vector<OperatorWrite> Load_Writes(const Machine& machine, const std::string& path);

// Applies one write to the machine's memory.
void Apply(Machine& machine, const OperatorWrite& write);

// A write that the run ends before, found before the first tick. `on_command_line` tells a
// --set (a usage error) from a row of a writes file (bad input).
struct LateWriteError : std::runtime_error {
  LateWriteError(const std::string& message, bool command_line)
      : std::runtime_error(message), on_command_line(command_line) {}
  bool on_command_line;
};

// A write waiting for its tick; a write at a time waits for the tick due nearest that time.
struct PendingWrite {
  const OperatorWrite* write;
  uint64_t tick;
};

// Throws LateWriteError for the first write due after the run's last tick (number `last_tick`,
// due `last_tick_s` seconds after reset), naming the write, where it came from and that tick.
void Check_Writes_Fall_In_Run(const std::vector<PendingWrite>& writes, uint64_t last_tick,
                              double last_tick_s);

}  // namespace sim::bench
