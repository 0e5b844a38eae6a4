// The exactly stepped motor against closed forms and against the Runge-Kutta model it replaces
// on the bench: the same motion from rest, the same stop and break-away, edges in runs of one
// direction, and results that do not depend on how the caller slices time.
#include "sim/plant/exact_motor_plant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/plant/motor_plant.h"

namespace {

using sim::plant::ExactMotorPlant;
using sim::plant::kBenchClockHz;
using sim::plant::MotorParams;
using sim::plant::MotorPlant;

// Clocks of one Runge-Kutta step at the bench's clock (the clock is not a multiple of the step
// rate, so the exact plant is compared at whole steps of the oracle: 571 or 572 clocks each).
constexpr uint64_t kTickClocks = 285'714;

MotorParams Frictionless() {
  MotorParams p;
  p.coulomb_friction = 0.0;
  return p;
}

TEST(ExactMotorPlant, HeldCurrentAndSteadySpeedAreTheClosedForms) {
  // A rotor below break-away: only the current moves, v/R (1 - e^(-t R/L)).
  MotorParams p;
  ExactMotorPlant held(p, kBenchClockHz);
  const double duty =
      0.5 * p.coulomb_friction * p.resistance / (p.torque_constant * p.supply_voltage);
  const uint64_t clocks = kBenchClockHz / 1000;  // about 1 ms
  held.advance(clocks, duty, true);
  const double v = p.supply_voltage * duty;
  const double t = static_cast<double>(clocks) / kBenchClockHz;
  EXPECT_TRUE(held.held_by_friction());
  EXPECT_NEAR(held.current(), v / p.resistance * (1.0 - std::exp(-t * p.resistance / p.inductance)),
              1e-15);
  EXPECT_EQ(held.speed_rad_s(), 0.0);

  // Full drive for 3 s: the steady speed (Kt v / R - Tc) / (b + Kt^2 / R), over the gear.
  for (bool forward : {true, false}) {
    ExactMotorPlant turning(p, kBenchClockHz);
    turning.advance(3 * kBenchClockHz, 1.0, forward);
    const MotorPlant oracle(p);
    EXPECT_NEAR(turning.speed_rad_s(), oracle.steady_speed_rad_s(1.0, forward),
                1e-9 * std::fabs(oracle.steady_speed_rad_s(1.0, true)));
  }
}

TEST(ExactMotorPlant, FollowsTheRungeKuttaModel) {
  // Start, drive changes, a reversal through a stop and a stop at rest, against the oracle's
  // 10 us steps. The bench's clock and the oracle's steps line up only at whole seconds, so the
  // drive changes there and the two are compared there: current, speed and angle agree to the
  // oracle's own step error, the edge count to within an edge.
  struct Case {
    const char* what;
    MotorParams params;
    double tolerance;      // relative to full speed and full current
    double angle_shift_s;  // how much earlier the oracle may start or stop the shaft
  };
  // With Coulomb friction the oracle frees the shaft from the start of the step in which the
  // torque passes break-away and stops it at a step's end, so its motion may lead by a step.
  const Case cases[] = {{"no Coulomb friction", Frictionless(), 1e-9, 0.0},
                        {"default motor", MotorParams{}, 1e-6, 1e-5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExactMotorPlant exact(c.params, kBenchClockHz);
    MotorPlant oracle(c.params, kBenchClockHz);
    const double full_speed = oracle.steady_speed_rad_s(1.0, true);
    const double full_current = c.params.supply_voltage / c.params.resistance;
    const struct {
      double duty;
      bool forward;
    } drive[] = {{1.0, true}, {0.3, true}, {0.6, false}, {0.0, true}};
    for (const auto& d : drive) {
      SCOPED_TRACE(testing::Message()
                   << "duty " << d.duty << (d.forward ? " forward" : " backward"));
      exact.advance(kBenchClockHz, d.duty, d.forward);
      oracle.advance(kBenchClockHz, d.duty, d.forward);
      EXPECT_NEAR(exact.speed_rad_s(), oracle.speed_rad_s(), c.tolerance * full_speed);
      EXPECT_NEAR(exact.current(), oracle.current(), c.tolerance * full_current);
      EXPECT_NEAR(exact.angle_rad(), oracle.angle_rad(),
                  c.tolerance * 6.283185307179586 + c.angle_shift_s * full_speed);
      EXPECT_LE(std::llabs(exact.edges() - oracle.edges()), 1);
    }
    EXPECT_EQ(exact.held_by_friction(), c.params.coulomb_friction > 0.0);
  }
}

TEST(ExactMotorPlant, SlicingTimeDoesNotChangeTheMotion) {
  // One tick at a time, or in the odd pieces the bench cuts around events: the same state to
  // rounding, the same edges, and the edges of a reversal handed on in one run per direction.
  MotorParams p;
  ExactMotorPlant whole(p, kBenchClockHz), sliced(p, kBenchClockHz);
  std::vector<int64_t> runs;
  int64_t whole_net = 0, sliced_net = 0;
  for (int t = 0; t < 400; t++) {
    const bool forward = t < 200;
    whole_net += whole.advance(kTickClocks, 0.8, forward);
    uint64_t left = kTickClocks;
    for (uint64_t piece : {1u, 977u, 40'000u, 123'457u}) {
      sliced_net += sliced.advance(piece, 0.8, forward, [&](int64_t e) { runs.push_back(e); });
      left -= piece;
    }
    sliced_net += sliced.advance(left, 0.8, forward, [&](int64_t e) { runs.push_back(e); });
  }
  EXPECT_EQ(whole.edges(), sliced.edges());
  EXPECT_EQ(whole_net, whole.edges());
  EXPECT_EQ(sliced_net, sliced.edges());
  EXPECT_NEAR(whole.angle_rad(), sliced.angle_rad(), 1e-9);
  EXPECT_NEAR(whole.speed_rad_s(), sliced.speed_rad_s(), 1e-9);
  int64_t sum = 0;
  bool went_back = false;
  for (int64_t e : runs) {
    sum += e;
    went_back = went_back || e < 0;
  }
  EXPECT_EQ(sum, sliced.edges());
  EXPECT_TRUE(went_back);
}

TEST(ExactMotorPlant, StaticFrictionHoldsAndReleasesAtTheThreshold) {
  // Just below the break-away duty the shaft never moves; just above it, it starts.
  MotorParams p;
  const double threshold =
      p.coulomb_friction * p.resistance / (p.torque_constant * p.supply_voltage);
  ExactMotorPlant below(p, kBenchClockHz), above(p, kBenchClockHz);
  below.advance(kBenchClockHz, threshold * 0.999, true);
  above.advance(kBenchClockHz, threshold * 1.01, true);
  EXPECT_TRUE(below.held_by_friction());
  EXPECT_EQ(below.angle_rad(), 0.0);
  EXPECT_FALSE(above.held_by_friction());
  EXPECT_GT(above.angle_rad(), 0.0);
}

}  // namespace
