// The motor plant against closed forms: steady speed, the electrical and mechanical time
// constants, the static friction dead-band, the H-bridge sign, and time kept in processor clocks.
#include "sim/plant/motor_plant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using sim::plant::kBenchClockHz;
using sim::plant::kStepsPerSecond;
using sim::plant::MotorParams;
using sim::plant::MotorPlant;
using sim::plant::ParamError;

constexpr double kTwoPi = 6.283185307179586476925286766559;

uint64_t Steps_For(double seconds) {
  return static_cast<uint64_t>(std::llround(seconds * static_cast<double>(kStepsPerSecond)));
}

// The motor-shaft speed of the linear model (sliding forward, so friction is the constant -Tc)
// from rest under a constant voltage, solved exactly:
// x = [i, w], x' = A x + u, x(t) = x_ss + exp(A t) (x0 - x_ss), with exp(A t) from the two real
// eigenvalues l1, l2 as (e^(l1 t) (A - l2) - e^(l2 t) (A - l1)) / (l1 - l2).
double Exact_Motor_Speed(const MotorParams& p, double voltage, double t) {
  const double j = p.inertia_rotor + p.inertia_load / (p.gear_ratio * p.gear_ratio);
  const double a11 = -p.resistance / p.inductance, a12 = -p.torque_constant / p.inductance;
  const double a21 = p.torque_constant / j, a22 = -p.viscous_friction / j;
  const double u1 = voltage / p.inductance, u2 = -p.coulomb_friction / j;
  const double det = a11 * a22 - a12 * a21;
  // x_ss = -A^-1 u
  const double i_ss = -(a22 * u1 - a12 * u2) / det;
  const double w_ss = -(-a21 * u1 + a11 * u2) / det;
  const double half_trace = 0.5 * (a11 + a22);
  const double root = std::sqrt(half_trace * half_trace - det);
  const double l1 = half_trace + root, l2 = half_trace - root;
  const double e1 = std::exp(l1 * t), e2 = std::exp(l2 * t);
  // Second row of exp(A t) applied to x0 - x_ss = (-i_ss, -w_ss).
  const double m21 = (e1 - e2) * a21 / (l1 - l2);
  const double m22 = (e1 * (a22 - l2) - e2 * (a22 - l1)) / (l1 - l2);
  return w_ss + m21 * -i_ss + m22 * -w_ss;
}

TEST(MotorPlant, SteadySpeedIsTheClosedForm) {
  struct Case {
    const char* what;
    MotorParams params;
    double duty;
    bool forward;
  };
  MotorParams direct;
  direct.gear_ratio = 1.0;
  direct.inertia_load = 1e-6;
  MotorParams frictionless;
  frictionless.viscous_friction = 0.0;
  frictionless.coulomb_friction = 0.0;
  MotorParams viscous;
  viscous.viscous_friction = 1e-4;
  const Case cases[] = {
      {"defaults, full drive", MotorParams{}, 1.0, true},
      {"defaults, 40 % backward", MotorParams{}, 0.4, false},
      {"direct drive", direct, 0.7, true},
      {"no friction", frictionless, 0.25, false},
      {"strong viscous friction", viscous, 0.9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MotorParams& p = c.params;
    MotorPlant motor(p);
    // 30 mechanical time constants: the transient is down to e^-30.
    motor.advance_steps(Steps_For(30.0 * motor.mechanical_time_constant()), c.duty, c.forward);

    const double v = p.supply_voltage * c.duty * (c.forward ? 1.0 : -1.0);
    const double sign = c.forward ? 1.0 : -1.0;
    const double motor_speed =
        sign * (p.torque_constant * std::fabs(v) / p.resistance - p.coulomb_friction) /
        (p.viscous_friction + p.torque_constant * p.torque_constant / p.resistance);
    EXPECT_NEAR(motor.motor_speed_rad_s(), motor_speed, 1e-9 * std::fabs(motor_speed));
    EXPECT_NEAR(motor.speed_rad_s(), motor_speed / p.gear_ratio,
                1e-9 * std::fabs(motor_speed / p.gear_ratio));
    EXPECT_NEAR(motor.steady_speed_rad_s(c.duty, c.forward), motor_speed / p.gear_ratio,
                1e-12 * std::fabs(motor_speed));
    EXPECT_NEAR(motor.current(), (v - p.torque_constant * motor_speed) / p.resistance, 1e-9);
    // The edge count is the quantised output angle.
    EXPECT_EQ(motor.edges(), static_cast<int64_t>(
                                 std::floor(motor.angle_rad() / kTwoPi * (4.0 * p.encoder_lines))));
  }
}

TEST(MotorPlant, OpenLoopSpeedIsCountedByTheEncoder) {
  MotorPlant motor(MotorParams{});
  // The figure the bench's defaults are chosen for.
  EXPECT_NEAR(motor.open_loop_speed_edges_per_s(), 194.98, 0.005);
  motor.advance_steps(Steps_For(1.0), 1.0, true);  // settle
  const int64_t counted = motor.advance_steps(Steps_For(1.0), 1.0, true);
  EXPECT_NEAR(static_cast<double>(counted), motor.open_loop_speed_edges_per_s(), 1.0);
}

TEST(MotorPlant, LockedRotorCurrentRisesWithTheElectricalTimeConstant) {
  MotorParams p;
  p.coulomb_friction = 1.0;  // far above the stall torque: the rotor never moves
  MotorPlant motor(p);
  const double tau = p.inductance / p.resistance;
  EXPECT_EQ(motor.electrical_time_constant(), tau);
  const double final_current = p.supply_voltage / p.resistance;
  double t = 0.0;
  for (const double multiple : {0.2, 1.0, 2.0, 5.0}) {
    motor.advance_steps(Steps_For(multiple * tau - t), 1.0, true);
    t = multiple * tau;
    EXPECT_NEAR(motor.current(), final_current * (1.0 - std::exp(-multiple)), 1e-9 * final_current)
        << multiple << " time constants";
  }
  EXPECT_TRUE(motor.held_by_friction());
  EXPECT_EQ(motor.motor_speed_rad_s(), 0.0);
  EXPECT_EQ(motor.angle_rad(), 0.0);
  EXPECT_EQ(motor.edges(), 0);
}

TEST(MotorPlant, SpeedRisesWithTheMechanicalTimeConstant) {
  MotorParams p;
  p.coulomb_friction = 0.0;
  MotorPlant motor(p);
  const double tau = motor.mechanical_time_constant();
  const double j = p.inertia_rotor + p.inertia_load / (p.gear_ratio * p.gear_ratio);
  EXPECT_DOUBLE_EQ(tau,
                   j * p.resistance /
                       (p.torque_constant * p.torque_constant + p.viscous_friction * p.resistance));

  // The integrated trajectory follows the exact solution of the linear model.
  uint64_t done = 0;
  for (const double multiple : {0.1, 0.5, 1.0, 3.0}) {
    const uint64_t target = Steps_For(multiple * tau);
    motor.advance_steps(target - done, 1.0, true);
    done = target;
    const double t = static_cast<double>(done) / kStepsPerSecond;
    const double exact = Exact_Motor_Speed(p, p.supply_voltage, t);
    EXPECT_NEAR(motor.motor_speed_rad_s(), exact, 1e-9 * std::fabs(exact)) << t << " s";
  }

  // With L/R 60 times shorter, the speed reaches 1 - 1/e of its final value close to J R / K^2.
  MotorPlant rising(p);
  const double final_speed = rising.steady_speed_rad_s(1.0, true);
  while (rising.speed_rad_s() < (1.0 - std::exp(-1.0)) * final_speed) {
    rising.advance_steps(1, 1.0, true);
  }
  EXPECT_NEAR(rising.time_s(), tau, 0.03 * tau);
}

TEST(MotorPlant, StaticFrictionHoldsTheShaftBelowBreakAway) {
  struct Case {
    double duty_over_breakaway;
    bool forward;
    bool moves;
  };
  const Case cases[] = {
      {0.99, true, false},
      {0.99, false, false},
      {1.01, true, true},
      {1.01, false, true},
  };
  for (const Case& c : cases) {
    MotorPlant motor(MotorParams{});
    const double duty = c.duty_over_breakaway * motor.breakaway_duty();
    SCOPED_TRACE(std::to_string(duty) + (c.forward ? " forward" : " backward"));
    motor.advance_steps(Steps_For(2.0), duty, c.forward);
    if (!c.moves) {
      EXPECT_TRUE(motor.held_by_friction());
      EXPECT_EQ(motor.motor_speed_rad_s(), 0.0);
      EXPECT_EQ(motor.angle_rad(), 0.0);
      EXPECT_EQ(motor.edges(), 0);
    } else {
      const double expected = motor.steady_speed_rad_s(duty, c.forward);
      EXPECT_NE(expected, 0.0);
      EXPECT_FALSE(motor.held_by_friction());
      EXPECT_NEAR(motor.speed_rad_s(), expected, 1e-6 * std::fabs(expected));
      EXPECT_EQ(motor.angle_rad() > 0.0, c.forward);
    }
  }
  EXPECT_DOUBLE_EQ(MotorPlant(MotorParams{}).breakaway_duty(), 1.0 / 30.0);
}

TEST(MotorPlant, CoastsToAStopAndStaysThereWithoutChatter) {
  MotorPlant motor(MotorParams{});
  motor.advance_steps(Steps_For(0.5), 1.0, true);
  motor.advance_steps(Steps_For(1.0), 0.0, true);  // drive off: friction stops it
  ASSERT_TRUE(motor.held_by_friction());
  const double angle = motor.angle_rad();
  const int64_t edges = motor.edges();
  for (int n = 0; n < 1000; ++n) {
    motor.advance_steps(10, 0.0, n % 2 == 0);  // the direction line alone changes nothing
    ASSERT_EQ(motor.motor_speed_rad_s(), 0.0);
    ASSERT_EQ(motor.angle_rad(), angle);
  }
  EXPECT_EQ(motor.edges(), edges);
  EXPECT_EQ(motor.encoder().backward_edges(), 0u);  // it never rocked back
}

TEST(MotorPlant, DirectionLineMirrorsTheMotion) {
  MotorPlant ahead(MotorParams{});
  MotorPlant back(MotorParams{});
  const int64_t counted_ahead = ahead.advance_steps(Steps_For(0.3), 0.6, true);
  const int64_t counted_back = back.advance_steps(Steps_For(0.3), 0.6, false);
  EXPECT_GT(ahead.current(), 0.0);
  EXPECT_GT(ahead.speed_rad_s(), 0.0);
  EXPECT_GT(counted_ahead, 0);
  EXPECT_EQ(back.current(), -ahead.current());
  EXPECT_EQ(back.speed_rad_s(), -ahead.speed_rad_s());
  EXPECT_EQ(back.angle_rad(), -ahead.angle_rad());
  EXPECT_EQ(counted_back, back.encoder().edge_index(-ahead.angle_rad()));
  EXPECT_EQ(back.encoder().last_direction(), -1);
}

TEST(MotorPlant, ClocksAreCarriedSoNoTimeIsLostHoweverTheCallerSlices) {
  // One second of clocks is exactly 100,000 steps, whether given at once or per tick.
  MotorPlant whole(MotorParams{});
  whole.advance(kBenchClockHz, 0.5, true);
  EXPECT_EQ(whole.steps(), kStepsPerSecond);

  // 1001 ticks of 285,714 clocks = 285,714 PWM periods of 1001 clocks.
  const uint64_t total = 1001ull * 285'714ull;
  MotorPlant by_tick(MotorParams{});
  MotorPlant by_pwm_period(MotorParams{});
  for (int n = 0; n < 1001; ++n) by_tick.advance(285'714, 0.5, true);
  for (int n = 0; n < 285'714; ++n) by_pwm_period.advance(1001, 0.5, true);
  const uint64_t expected_steps = total * kStepsPerSecond / kBenchClockHz;
  EXPECT_EQ(by_tick.steps(), expected_steps);
  EXPECT_EQ(by_pwm_period.steps(), expected_steps);
  EXPECT_EQ(by_tick.angle_rad(), by_pwm_period.angle_rad());
  EXPECT_EQ(by_tick.current(), by_pwm_period.current());

  // Single clocks: a step is taken exactly when its end is reached.
  MotorPlant by_clock(MotorParams{});
  for (uint64_t clock = 1; clock <= 100'000; ++clock) {
    by_clock.advance(1, 0.5, true);
    ASSERT_EQ(by_clock.steps(), clock * kStepsPerSecond / kBenchClockHz) << clock;
  }
}

TEST(MotorPlant, DutyOutsideTheBridgeRangeIsClampedAndCounted) {
  struct Case {
    double duty;
    double acts_as;
    uint64_t clamped;
  };
  const Case cases[] = {
      {0.5, 0.5, 0},  {1.0, 1.0, 0},
      {1.5, 1.0, 1},  {std::numeric_limits<double>::infinity(), 1.0, 1},
      {-0.3, 0.0, 1}, {std::numeric_limits<double>::quiet_NaN(), 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "duty " << c.duty);
    MotorParams p;
    p.coulomb_friction = 0.0;  // so that a duty of 0 shows as no motion rather than friction
    MotorPlant given(p);
    MotorPlant reference(p);
    given.advance_steps(1000, c.duty, true);
    reference.advance_steps(1000, c.acts_as, true);
    EXPECT_EQ(given.current(), reference.current());
    EXPECT_EQ(given.angle_rad(), reference.angle_rad());
    EXPECT_EQ(given.clamped_duty_count(), c.clamped);
  }
}

TEST(MotorPlant, RejectsParametersTheStepCannotIntegrate) {
  MotorParams stiff;
  stiff.inductance = 1e-6;  // L/R = 0.25 us, far below the 10 us step
  try {
    MotorPlant motor(stiff);
    FAIL() << "accepted an electrical time constant of 0.25 us";
  } catch (const ParamError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("too stiff"), std::string::npos) << message;
    EXPECT_NE(message.find("inductance / resistance = 2.5e-07 s"), std::string::npos) << message;
  }
  MotorParams negative;
  negative.resistance = -4.0;
  EXPECT_THROW(MotorPlant{negative}, ParamError);
  EXPECT_THROW(MotorPlant(MotorParams{}, 0), std::invalid_argument);
}

}  // namespace
