// Rise time, overshoot and settling of a measured signal after a setpoint step.
#pragma once

#include <optional>
#include <vector>

namespace sim::bench {

struct StepResponse {
  double step_time_s;
  double from, to;                   // the signal at the step, and the new setpoint
  std::optional<double> rise_s;      // 10 % to 90 % of the step, from the step
  double overshoot_percent;          // beyond the new setpoint, in % of the step (0 if none)
  std::optional<double> settling_s;  // last entry into the +-2 % band that it then keeps
  double final_value;
};

// `t` and `y` are the samples from the step on (t[0] = step time); the response runs from `from`
// (where the signal stood) to `to` (the new setpoint). No rise or settling time when the signal
// never gets there.
StepResponse Analyse_Step(const std::vector<double>& t, const std::vector<double>& y, double from,
                          double to);

}  // namespace sim::bench
