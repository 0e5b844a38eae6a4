// The per-tick trace: one JSON object per tick, written after the tick's handler returned, with
// every scalar of the control state, the estimate, the covariance, the two port D lines, the PWM
// compare value in the timer and the telemetry bytes the tick sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/bench/machine.h"

namespace sim::bench {

class TraceWriter {
 public:
  // Throws std::runtime_error when the machine lacks a variable the trace needs.
  explicit TraceWriter(Machine& machine);

  // One line of JSON for the tick just completed.
  std::string line(uint64_t tick, std::string_view telemetry);
  // The line and its newline, at the end of `out`.
  void append(std::string& out, uint64_t tick, std::string_view telemetry);

 private:
  Machine& machine_;
  std::vector<const VarInfo*> scalars_;
  const VarInfo* theta_;
  const VarInfo* p_;
};

}  // namespace sim::bench
