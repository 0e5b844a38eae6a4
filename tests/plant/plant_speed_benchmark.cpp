// How fast the plant simulates: the default motor driven the way the bench drives it, one call
// per PWM period of 1001 clocks, with a drive that sweeps through both directions and through the
// friction dead-band. Prints simulated seconds per wall-clock second and the cost of one step.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "sim/plant/motor_plant.h"

int main() {
  using Clock = std::chrono::steady_clock;
  sim::plant::MotorPlant motor(sim::plant::MotorParams{});
  constexpr double kSimulatedSeconds = 20.0;
  const auto periods = static_cast<long>(kSimulatedSeconds * 57'142'857.0 / 1001.0);
  int64_t edges = 0;
  const auto start = Clock::now();
  for (long n = 0; n < periods; ++n) {
    const double command = std::sin(static_cast<double>(n) * 1e-5);  // a slow sweep, +-1
    edges += motor.advance(1001, std::fabs(command), command >= 0.0);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("simulated %.1f s (%llu steps, %ld calls) in %.3f s wall\n", motor.time_s(),
              static_cast<unsigned long long>(motor.steps()), periods, wall);
  std::printf("%.0f simulated seconds per wall second, %.1f ns per step, %.1f ns per call\n",
              motor.time_s() / wall, wall * 1e9 / static_cast<double>(motor.steps()),
              wall * 1e9 / static_cast<double>(periods));
  std::printf("net edges %lld, final angle %.3f rad\n", static_cast<long long>(edges),
              motor.angle_rad());
  return 0;
}
