// How fast the plant simulates: the default motor driven the way the bench drives it, one call
// per PWM period of 1001 clocks, with a drive that sweeps through both directions and through the
// friction dead-band. Prints simulated seconds per wall-clock second and the cost of one step.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "sim/plant/exact_motor_plant.h"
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

  // The exact stepping the bench runs, the same sweep, once per PWM period and once per tick.
  for (const uint64_t clocks : {uint64_t{1001}, uint64_t{285'714}}) {
    sim::plant::ExactMotorPlant exact(sim::plant::MotorParams{}, sim::plant::kBenchClockHz);
    const auto calls = static_cast<long>(kSimulatedSeconds * 57'142'857.0 / clocks);
    int64_t exact_edges = 0;
    const auto exact_start = Clock::now();
    for (long n = 0; n < calls; ++n) {
      const double command = std::sin(static_cast<double>(n * clocks) * 1e-5 / 1001.0);
      exact_edges += exact.advance(clocks, std::fabs(command), command >= 0.0);
    }
    const double exact_wall = std::chrono::duration<double>(Clock::now() - exact_start).count();
    const double simulated = static_cast<double>(exact.clocks()) / 57'142'857.0;
    std::printf(
        "exact, %llu clocks a call: %.0f simulated seconds per wall second, %.1f ns per "
        "call; net edges %lld, final angle %.3f rad\n",
        static_cast<unsigned long long>(clocks), simulated / exact_wall,
        exact_wall * 1e9 / static_cast<double>(calls), static_cast<long long>(exact_edges),
        exact.angle_rad());
  }
  return 0;
}
