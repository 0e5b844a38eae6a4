// The estimate's elements by name, as the plots and the live view show them: which row of theta
// holds each in the velocity model (a1 a2 b1 b2) and in the position model (a1 a2 a3 b1 b2 b3).
#pragma once

#include <cmath>

#include "sim/bench/outputs/tick_record.h"

namespace sim::bench {

struct EstimateName {
  const char* name;
  int velocity_row, position_row;  // -1 where the model has no such element
};
inline constexpr EstimateName kEstimateNames[] = {
    {"a1", 0, 0}, {"a2", 1, 1}, {"a3", -1, 2}, {"b1", 2, 3}, {"b2", 3, 4}, {"b3", -1, 5},
};
inline constexpr int kEstimateCount = 6;

// Element `e` of the estimate of the loop that ran in `r`; NaN while the adaptive controller does
// not run (the estimate means nothing then) or where the loop's model has no such element.
inline double Estimate_Value(const TickRecord& r, int e) {
  const int row =
      r.velocity_position == 1 ? kEstimateNames[e].position_row : kEstimateNames[e].velocity_row;
  return r.controller == 1 && row >= 0 ? r.theta[row] : std::nan("");
}

}  // namespace sim::bench
