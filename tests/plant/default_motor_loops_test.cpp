// The default motor is chosen so that the firmware's two PID loops both settle on it. These tests
// guard that choice: they close the loops around the plant with the loop laws written out here
// (integrating velocity law, incremental position law, the +-999 output stage, a compare value c
// giving a duty of c / 1001, a velocity measured over one-second windows of 200 ticks), so that a
// change of the defaults that turns either loop into an oscillation is caught here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/plant/motor_plant.h"

namespace {

using sim::plant::MotorParams;
using sim::plant::MotorPlant;

constexpr uint64_t kTickClocks = 285'714;
constexpr int kTicksPerWindow = 200;

// The output stage: direction from the sign, magnitude limited to 999, truncated to the compare.
struct Drive {
  double duty;
  bool forward;
};
Drive Drive_For(double& out) {
  out = std::clamp(out, -999.0, 999.0);
  const bool forward = !(out < 0.0);
  const auto compare = static_cast<uint32_t>(forward ? out : -out);
  return {compare / 1001.0, forward};
}

// The bench around the plant: ticks, and the velocity of the last completed window.
class Bench {
 public:
  explicit Bench(const MotorParams& params) : motor_(params) {}

  void tick(const Drive& drive) {
    motor_.advance(kTickClocks, drive.duty, drive.forward);
    if (++ticks_in_window_ == kTicksPerWindow) {
      const auto& e = motor_.encoder();
      const uint64_t edges = e.forward_edges() + e.backward_edges() - window_start_;
      window_start_ = e.forward_edges() + e.backward_edges();
      velocity_ = static_cast<int32_t>(edges) * e.last_direction();
      windows_.push_back(velocity_);
      ticks_in_window_ = 0;
    }
  }
  int32_t velocity() const { return velocity_; }
  int32_t position() const { return static_cast<int32_t>(motor_.edges()); }
  const std::vector<int32_t>& windows() const { return windows_; }

 private:
  MotorPlant motor_;
  int ticks_in_window_ = 0;
  uint64_t window_start_ = 0;
  int32_t velocity_ = 0;
  std::vector<int32_t> windows_;
};

TEST(DefaultMotorLoops, VelocityLoopSettlesOnTheSetpoint) {
  Bench bench{MotorParams{}};
  const int32_t setpoint = 120;  // edges per second, 62 % of the open-loop speed
  double out = 0.0;
  for (int tick = 0; tick < 20 * kTicksPerWindow; ++tick) {
    out += static_cast<double>(setpoint - bench.velocity()) * 0.02;
    bench.tick(Drive_For(out));
  }
  const std::vector<int32_t>& w = bench.windows();
  ASSERT_EQ(w.size(), 20u);
  EXPECT_LT(*std::max_element(w.begin(), w.end()), setpoint * 3 / 2) << "overshoot";
  for (size_t n = w.size() - 5; n < w.size(); ++n) {
    EXPECT_LE(std::abs(w[n] - setpoint), 2) << "window " << n << ": " << w[n];
  }
}

TEST(DefaultMotorLoops, PositionLoopSettlesOnTheSetpoint) {
  Bench bench{MotorParams{}};
  const int32_t setpoint = 200;  // edges, about three output turns
  double out = 0.0;
  double previous_error = 0.0;
  int32_t peak = 0;
  for (int tick = 0; tick < 10 * kTicksPerWindow; ++tick) {
    const double error = static_cast<double>(setpoint - bench.position());
    out += error * 0.05 + ((error - previous_error) * 0.075) * 100.0;
    previous_error = error;
    bench.tick(Drive_For(out));
    peak = std::max(peak, bench.position());
  }
  EXPECT_LT(peak, setpoint * 13 / 10) << "overshoot";
  EXPECT_LE(std::abs(bench.position() - setpoint), 3) << bench.position();
}

}  // namespace
