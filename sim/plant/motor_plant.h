// The simulated DC motor behind the H-bridge, with its gear and its quadrature encoder.
//
// Model (motor shaft quantities unless said otherwise; sim/plant/README.md has the derivation):
//   armature voltage  v = Vs * duty * (+1 forward, -1 backward)
//   L di/dt = v - R i - Ke w
//   J dw/dt = Kt i - b w - Tc sign(w),  J = J_rotor + J_load / G^2
//   output shaft: angle theta, d theta/dt = w / G; encoder edges = floor(theta / 2pi * 4N)
// Static friction: at rest the shaft stays at rest, exactly, while |Kt i| <= Tc.
//
// Time: a fixed integration step of 1 / kStepsPerSecond seconds (10 us, 1/500 of the 5 ms
// tick), classic fourth-order Runge-Kutta. The bench advances the plant by whole processor
// clocks; the plant takes every step whose end falls within the clocks given so far and carries
// the rest, so no time is lost or gained however the caller slices it. The plant therefore runs
// up to one step behind the clock, and a drive change applies from the start of the step it
// falls in: at most one step (10 us) early.
//
// The bench steps the same motor exactly (exact_motor_plant.h); this model is the reference the
// tests hold that one to. Use: once per slice of simulated time call advance(clocks, duty,
// forward) with the drive that held during the slice, and feed the returned signed edge count to
// the encoder interface's position counter.
#pragma once

#include <cstdint>

#include "sim/plant/motor_params.h"
#include "sim/plant/shaft_encoder.h"

namespace sim::plant {

// The processor clock of the bench: PLL 400 MHz / 7.
inline constexpr uint64_t kBenchClockHz = 57'142'857;
// Integration steps per second of simulated time.
inline constexpr uint64_t kStepsPerSecond = 100'000;

class MotorPlant {
 public:
  // Starts at rest: no current, angle 0, edge count 0. Throws ParamError when a parameter is not
  // physical or the parameters are too stiff for the integration step (the message gives the
  // fastest time constant found), std::invalid_argument for a clock of 0 or above 1 THz.
  explicit MotorPlant(const MotorParams& params, uint64_t clock_hz = kBenchClockHz);

  // Advances by `clocks` processor clocks with the H-bridge held at `duty` (fraction of the PWM
  // period the drive line is high) and the direction line `forward` (high = forward, the way the
  // encoder counts up). A duty outside [0, 1] is a caller's bug: it is clamped (NaN to 0) and
  // counted in clamped_duty_count(). Returns the signed edges crossed during the call.
  // std::invalid_argument for more than a million seconds of clocks in one call.
  int64_t advance(uint64_t clocks, double duty, bool forward);

  // Advances by whole integration steps, for callers that keep plant time without a processor
  // clock (tests, tools). Independent of the clock remainder that advance() carries.
  int64_t advance_steps(uint64_t steps, double duty, bool forward);

  // State.
  double current() const { return current_; }                  // armature current [A]
  double speed_rad_s() const { return speed_ / gear_ratio_; }  // output shaft [rad/s]
  double motor_speed_rad_s() const { return speed_; }          // motor shaft [rad/s]
  double angle_rad() const { return angle_; }                  // output shaft, 0 at start [rad]
  int64_t edges() const { return encoder_.count(); }           // edge index of the output angle
  const ShaftEncoder& encoder() const { return encoder_; }
  // True while static friction holds the shaft (speed exactly 0).
  bool held_by_friction() const { return held_; }
  uint64_t steps() const { return steps_; }
  double time_s() const { return static_cast<double>(steps_) / kStepsPerSecond; }
  uint64_t clamped_duty_count() const { return clamped_duty_count_; }

  // Closed forms for these parameters.
  // Steady output-shaft speed under a constant drive (duty limited as advance() does) [rad/s]:
  // (Kt v / R - Tc) / (b + Kt Ke / R)
  // divided by G, signed by the direction; 0 when the drive cannot overcome static friction.
  double steady_speed_rad_s(double duty, bool forward) const;
  // Steady speed at full drive (duty 1, forward) in encoder edges per second.
  double open_loop_speed_edges_per_s() const;
  // The duty below which the shaft stays at rest: Tc R / (Kt Vs); above 1 the motor cannot
  // start at all.
  double breakaway_duty() const;
  // L / R [s].
  double electrical_time_constant() const;
  // J R / (Kt Ke + b R) [s]: the speed time constant when L / R is negligible against it.
  double mechanical_time_constant() const;

  const MotorParams& params() const { return params_; }
  uint64_t clock_hz() const { return clock_hz_; }

 private:
  double clamp_duty(double duty);
  int64_t run_steps(uint64_t steps, double duty, bool forward);
  // One integration step under a constant armature voltage.
  void step(double voltage);
  // The results of one step: the current of a held rotor, or the motion of a turning one.
  struct Motion {
    double current;
    double speed;
    double angle_change;
  };
  double held_step(double voltage, double i0) const;
  Motion sliding_step(double voltage, double i0, double w0, double sign) const;

  MotorParams params_;
  uint64_t clock_hz_;
  double inertia_;  // J at the motor shaft
  double gear_ratio_;
  // Reciprocals used every step.
  double inv_inductance_;
  double inv_inertia_;
  double inv_gear_ratio_;

  double current_ = 0.0;
  double speed_ = 0.0;  // motor shaft
  double angle_ = 0.0;  // output shaft
  bool held_ = true;
  double sliding_sign_ = 1.0;  // direction of motion while not held
  ShaftEncoder encoder_;

  uint64_t steps_ = 0;
  uint64_t clock_remainder_ = 0;  // carried clocks, in units of 1 / (clock_hz_ * kStepsPerSecond) s
  uint64_t clamped_duty_count_ = 0;
};

}  // namespace sim::plant
