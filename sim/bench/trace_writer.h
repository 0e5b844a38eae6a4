// The per-tick trace: one JSON object per tick, written after the tick's handler returned, with
// every scalar of the control state, the estimate, the covariance, the two port D lines, the PWM
// compare value in the timer and the telemetry bytes the tick sent.
//
// A line is formatted into one reused buffer and appended to the output's block buffer in one
// copy. Most values stand still from one tick to the next (the unused parts of P and theta,
// settings, a PID loop's estimate), so each field keeps the text of its last value and formats
// anew only when the value's bits changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bench/machine.h"
#include "sim/bench/variable_values.h"

namespace sim::bench {

class TraceWriter {
 public:
  // Throws std::runtime_error when the machine lacks a variable the trace needs.
  explicit TraceWriter(Machine& machine);

  // The line of the tick just completed, with its newline, at the end of `out`.
  void append(std::string& out, uint64_t tick, std::string_view telemetry);

 private:
  struct Field {
    const VarInfo* var;
    unsigned index;
    const void* memory;  // the element itself, when the machine has it in this process
    uint64_t bits = 0;
    bool formatted = false;  // text holds the JSON of bits
    uint8_t length = 0;
    char text[kJsonValueBytes];
  };
  char* put(char* at, Field& field);

  Machine& machine_;
  std::vector<std::string> keys_;  // ,"name": of each scalar
  std::vector<Field> fields_;      // the scalars, then theta's column, then P row by row
  size_t scalar_count_ = 0;
  size_t fixed_bytes_ = 0;  // a line's longest length, telemetry aside
  std::vector<char> line_;
};

}  // namespace sim::bench
