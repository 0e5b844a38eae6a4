// What one tick of a session left, for the CSV, the plot and the summary.
#pragma once

#include <cstdint>

namespace sim::bench {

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

}  // namespace sim::bench
