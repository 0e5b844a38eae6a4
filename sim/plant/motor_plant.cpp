#include "sim/plant/motor_plant.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace sim::plant {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kStepS = 1.0 / static_cast<double>(kStepsPerSecond);
// The step must stay this far inside fourth-order Runge-Kutta's stability limit (about 2.8 for a
// real eigenvalue): step x fastest rate <= 1 keeps every mode stable and its per-step amplitude
// within 2 % of exact.
constexpr double kMaxStepTimesRate = 1.0;
constexpr uint64_t kMaxClockHz = 1'000'000'000'000;
constexpr uint64_t kMaxSecondsPerCall = 1'000'000;
// The fastest encoder the bench counts: ten million edges a second, far beyond any motor and
// encoder of this size (the default motor makes about 195), and low enough that an hour's count
// stays exact in the encoder's double arithmetic.
constexpr double kMaxEdgesPerSecond = 1.0e7;

// The fastest rate [1/s] of the linear motor dynamics, moving or held: the larger eigenvalue
// magnitude of [[-R/L, -Ke/L], [Kt/J, -b/J]], and R/L for the held rotor.
double fastest_rate(const MotorParams& p, double inertia) {
  const double a = p.resistance / p.inductance;
  const double d = p.viscous_friction / inertia;
  const double coupling = p.torque_constant * p.torque_constant / (p.inductance * inertia);
  const double half_trace = 0.5 * (a + d);
  const double det = a * d + coupling;
  const double disc = half_trace * half_trace - det;
  const double moving = disc >= 0.0 ? half_trace + std::sqrt(disc) : std::sqrt(det);
  return moving > a ? moving : a;
}

// The duty the H-bridge can give: [0, 1], NaN and negatives both meaning no drive.
double limit_duty(double duty) {
  if (duty >= 0.0 && duty <= 1.0) return duty;
  return duty > 1.0 ? 1.0 : 0.0;
}

std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g s", s);
  return text;
}

}  // namespace

MotorPlant::MotorPlant(const MotorParams& params, uint64_t clock_hz)
    : params_(params),
      clock_hz_(clock_hz),
      inertia_(0.0),
      gear_ratio_(params.gear_ratio),
      inv_inductance_(0.0),
      inv_inertia_(0.0),
      inv_gear_ratio_(0.0),
      // The parameters are checked before anything is built from them.
      encoder_((params.validate(), params.encoder_lines)) {
  if (clock_hz == 0 || clock_hz > kMaxClockHz) {
    throw std::invalid_argument("processor clock must be between 1 Hz and 1 THz, got " +
                                std::to_string(clock_hz) + " Hz");
  }
  inertia_ = params.inertia_rotor + params.inertia_load / (params.gear_ratio * params.gear_ratio);
  inv_inductance_ = 1.0 / params.inductance;
  inv_inertia_ = 1.0 / inertia_;
  inv_gear_ratio_ = 1.0 / params.gear_ratio;

  const double rate = fastest_rate(params, inertia_);
  if (!(kStepS * rate <= kMaxStepTimesRate)) {
    throw ParamError("motor parameters too stiff for the " + seconds_text(kStepS) +
                     " integration step: fastest time constant " + seconds_text(1.0 / rate) +
                     " (inductance / resistance = " + seconds_text(electrical_time_constant()) +
                     ", mechanical " + seconds_text(mechanical_time_constant()) +
                     "); it must be at least " + seconds_text(kStepS / kMaxStepTimesRate));
  }
  // Full drive with no load: the steady speed of the closed form, at the encoder.
  const double drive_torque = params.torque_constant * params.supply_voltage / params.resistance;
  const double damping =
      params.viscous_friction + params.torque_constant * params.torque_constant / params.resistance;
  const double edges_per_second = (drive_torque - params.coulomb_friction) / damping /
                                  params.gear_ratio / kTwoPi * 4.0 * params.encoder_lines;
  if (!(edges_per_second <= kMaxEdgesPerSecond)) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.3g", edges_per_second);
    throw ParamError(std::string("motor parameters too fast for the encoder: at full drive ") +
                     "supply_voltage, torque_constant, resistance, friction, gear_ratio and " +
                     "encoder_lines give " + figure + " edges/s; the bench counts at most " +
                     "1e+07 edges/s");
  }
}

double MotorPlant::clamp_duty(double duty) {
  if (duty >= 0.0 && duty <= 1.0) return duty;
  ++clamped_duty_count_;
  return limit_duty(duty);
}

int64_t MotorPlant::advance(uint64_t clocks, double duty, bool forward) {
  if (clocks / clock_hz_ > kMaxSecondsPerCall) {
    throw std::invalid_argument("plant advance of " + std::to_string(clocks) +
                                " clocks is longer than " + std::to_string(kMaxSecondsPerCall) +
                                " s");
  }
  // Steps due = floor((clocks * rate + carried) / clock), split so that no product overflows:
  // whole seconds give whole step counts, the part second goes through the remainder.
  const uint64_t whole_seconds = clocks / clock_hz_;
  const uint64_t part = (clocks % clock_hz_) * kStepsPerSecond + clock_remainder_;
  const uint64_t steps = whole_seconds * kStepsPerSecond + part / clock_hz_;
  clock_remainder_ = part % clock_hz_;
  return run_steps(steps, duty, forward);
}

int64_t MotorPlant::advance_steps(uint64_t steps, double duty, bool forward) {
  return run_steps(steps, duty, forward);
}

int64_t MotorPlant::run_steps(uint64_t steps, double duty, bool forward) {
  const double magnitude = params_.supply_voltage * clamp_duty(duty);
  const double voltage = forward ? magnitude : -magnitude;
  const int64_t before = encoder_.count();
  for (uint64_t n = 0; n < steps; ++n) step(voltage);
  return encoder_.count() - before;
}

double MotorPlant::held_step(double voltage, double i0) const {
  // Rotor held: no speed, no back-EMF, only the current moves.
  const double r = params_.resistance;
  const double h = kStepS;
  const auto di = [&](double i) { return (voltage - r * i) * inv_inductance_; };
  const double k1 = di(i0);
  const double k2 = di(i0 + 0.5 * h * k1);
  const double k3 = di(i0 + 0.5 * h * k2);
  const double k4 = di(i0 + h * k3);
  return i0 + h / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
}

MotorPlant::Motion MotorPlant::sliding_step(double voltage, double i0, double w0,
                                            double sign) const {
  // Coulomb friction is a constant torque against the direction of motion for the whole step,
  // so the step integrates a smooth linear system.
  const double r = params_.resistance;
  const double kt = params_.torque_constant;
  const double b = params_.viscous_friction;
  const double friction = params_.coulomb_friction * sign;
  const double h = kStepS;
  const auto di = [&](double i, double w) { return (voltage - r * i - kt * w) * inv_inductance_; };
  const auto dw = [&](double i, double w) { return (kt * i - b * w - friction) * inv_inertia_; };
  const double ki1 = di(i0, w0);
  const double kw1 = dw(i0, w0);
  const double i2 = i0 + 0.5 * h * ki1, w2 = w0 + 0.5 * h * kw1;
  const double ki2 = di(i2, w2);
  const double kw2 = dw(i2, w2);
  const double i3 = i0 + 0.5 * h * ki2, w3 = w0 + 0.5 * h * kw2;
  const double ki3 = di(i3, w3);
  const double kw3 = dw(i3, w3);
  const double i4 = i0 + h * ki3, w4 = w0 + h * kw3;
  const double ki4 = di(i4, w4);
  const double kw4 = dw(i4, w4);
  Motion m;
  m.current = i0 + h / 6.0 * (ki1 + 2.0 * ki2 + 2.0 * ki3 + ki4);
  m.speed = w0 + h / 6.0 * (kw1 + 2.0 * kw2 + 2.0 * kw3 + kw4);
  // The angle's stages are the speed stages, over the gear.
  m.angle_change = h / 6.0 * (w0 + 2.0 * w2 + 2.0 * w3 + w4) * inv_gear_ratio_;
  return m;
}

void MotorPlant::step(double voltage) {
  const double tc = params_.coulomb_friction;
  if (held_) {
    const double held_current = held_step(voltage, current_);
    const double torque = params_.torque_constant * held_current;
    bool broke_away = false;
    if (std::fabs(torque) > tc) {
      // The drive torque exceeds static friction by the end of the step: take the step as
      // motion from its start instead, and keep it if the shaft does move that way. (A drive
      // that only just crosses the threshold may not move it within this step; the shaft then
      // stays held and the next step tries again.)
      const double sign = torque > 0.0 ? 1.0 : -1.0;
      const Motion m = sliding_step(voltage, current_, 0.0, sign);
      if (m.speed * sign > 0.0) {
        current_ = m.current;
        speed_ = m.speed;
        angle_ += m.angle_change;
        sliding_sign_ = sign;
        held_ = false;
        broke_away = true;
      }
    }
    if (!broke_away) current_ = held_current;
  } else {
    const Motion m = sliding_step(voltage, current_, speed_, sliding_sign_);
    current_ = m.current;
    speed_ = m.speed;
    angle_ += m.angle_change;
    if (!(speed_ * sliding_sign_ > 0.0)) {
      if (tc > 0.0 || speed_ == 0.0) {
        // The shaft came to a stop within the step: friction holds it from here, and only a
        // drive torque above it tears it loose again. Clamping here, rather than letting the
        // friction torque flip sign every step, is what keeps a shaft at rest exactly at rest.
        speed_ = 0.0;
        held_ = true;
      } else {
        sliding_sign_ = -sliding_sign_;  // no friction to stop it: it simply turns back
      }
    }
  }
  encoder_.move_to(angle_);
  ++steps_;
}

double MotorPlant::steady_speed_rad_s(double duty, bool forward) const {
  const MotorParams& p = params_;
  const double drive_torque =
      p.torque_constant * (p.supply_voltage * limit_duty(duty)) / p.resistance;
  if (!(drive_torque > p.coulomb_friction)) return 0.0;
  const double motor_speed =
      (drive_torque - p.coulomb_friction) /
      (p.viscous_friction + p.torque_constant * p.torque_constant / p.resistance);
  const double output_speed = motor_speed / p.gear_ratio;
  return forward ? output_speed : -output_speed;
}

double MotorPlant::open_loop_speed_edges_per_s() const {
  return steady_speed_rad_s(1.0, true) / kTwoPi *
         static_cast<double>(encoder_.edges_per_revolution());
}

double MotorPlant::breakaway_duty() const {
  const MotorParams& p = params_;
  return p.coulomb_friction * p.resistance / (p.torque_constant * p.supply_voltage);
}

double MotorPlant::electrical_time_constant() const {
  return params_.inductance / params_.resistance;
}

double MotorPlant::mechanical_time_constant() const {
  const MotorParams& p = params_;
  return inertia_ * p.resistance /
         (p.torque_constant * p.torque_constant + p.viscous_friction * p.resistance);
}

}  // namespace sim::plant
