/*
 * Measures a step response as progress from old to new setpoint, so rising and falling steps share
 * the same thresholds.
 */
#include "sim/bench/outputs/step_response.h"

#include <cmath>

namespace sim::bench {

StepResponse Analyse_Step(const std::vector<double>& t, const std::vector<double>& y, double from,
                          double to) {
  StepResponse r{t.empty() ? 0.0 : t.front(), from, to, {}, 0.0, {}, y.empty() ? 0.0 : y.back()};
  const double step = to - from;
  // A zero step would make progress divide by zero.
  if (t.empty() || step == 0.0) return r;
  // Progress towards the new setpoint, 0 at the old and 1 at the new one, whatever the sign.
  auto progress = [&](double v) { return (v - from) / step; };
  std::optional<double> t10, t90;
  double peak = 0.0;
  for (size_t n = 0; n < t.size(); n++) {
    const double p = progress(y[n]);
    if (!t10 && p >= 0.1) t10 = t[n];
    if (!t90 && p >= 0.9) t90 = t[n];
    peak = std::fmax(peak, p);
  }
  if (t10 && t90) r.rise_s = *t90 - *t10;
  r.overshoot_percent = peak > 1.0 ? (peak - 1.0) * 100.0 : 0.0;
  size_t last_outside = t.size();
  // Searching backwards finds the final entry into the band, even if the signal crossed it
  // earlier. From 100 to 200 the band is 198 to 202; a last sample of 205 leaves settling_s empty.
  for (size_t n = t.size(); n-- > 0;) {
    if (std::fabs(progress(y[n]) - 1.0) > 0.02) {
      last_outside = n;
      break;
    }
  }
  if (last_outside == t.size()) {
    r.settling_s = 0.0;
  } else if (last_outside + 1 < t.size()) {
    r.settling_s = t[last_outside + 1] - t.front();
  }
  return r;
}

}  // namespace sim::bench
