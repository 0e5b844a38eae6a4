// The operator's writes, as a debugger would make them between ticks: by variable name, at a
// tick (0 = before start-up, N = just before tick N's handler) or at a time in seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bench/variable_values.h"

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
OperatorWrite Parse_Set(const Machine& machine, std::string_view argument,
                        bool allow_seconds = true);

// WRITES.csv: `tick,name,value`, rows in file order. Throws InputError naming file, line, field.
std::vector<OperatorWrite> Load_Writes(const Machine& machine, const std::string& path);

// Applies one write to the machine's memory.
void Apply(Machine& machine, const OperatorWrite& write);

}  // namespace sim::bench
