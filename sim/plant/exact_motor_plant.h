// The motor of motor_plant.h, stepped exactly instead of by Runge-Kutta.
//
// Between friction events the motor is a linear system: sliding in direction s (s = +-1),
//   d/dt [i, w, theta] = A [i, w, theta] + [v / L, -Tc s / J, 0],
//   A = [[-R/L, -Kt/L, 0], [Kt/J, -b/J, 0], [0, 1/G, 0]],
// so over an interval h the state moves by the matrix exponential: x(h) = Phi(h) x + Gamma(h) u
// with Phi = e^(A h) and Gamma = the integral of e^(A t) over [0, h]. Held by static friction,
// only the current moves, i(h) = v/R + (i - v/R) e^(-R h / L), in closed form.
//
// Time is counted in processor clocks. Phi and Gamma are kept for every power of two of clocks
// (each from the one below it by squaring), and an interval of n clocks is the product of the
// pieces of n's binary form: a few 3 x 3 products whatever its length, the same ones every time
// the same length recurs. The events are found to the clock: a stop (the speed reaching 0 while
// sliding, checked at least every kCheckClocks), and break-away (the held current's torque
// exceeding Tc, solved from the closed form). With no Coulomb friction a speed through 0 is a
// turn, not a stop. Encoder edges come from the angle at each piece's end; a turn splits the
// edges into one run per direction, so none is netted away.
//
// motor_plant.h's fourth-order Runge-Kutta model is the oracle the tests hold this to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "sim/plant/motor_params.h"
#include "sim/plant/shaft_encoder.h"

namespace sim::plant {

class ExactMotorPlant {
 public:
  // Starts at rest: no current, angle 0, edge count 0. Throws ParamError for parameters that are
  // not physical, std::invalid_argument for a clock of 0 or above 1 THz.
  explicit ExactMotorPlant(const MotorParams& params, uint64_t clock_hz);

  // Advances by `clocks` processor clocks with the H-bridge held at `duty` (clamped to [0, 1],
  // NaN to 0) and the direction line `forward`. Each run of edges in one direction is handed to
  // `edges` (signed: positive forward) as it ends; returns the net edges of the call.
  using EdgeSink = std::function<void(int64_t edges)>;
  int64_t advance(uint64_t clocks, double duty, bool forward, const EdgeSink& edges = {});

  double current() const { return state_[0]; }                    // armature current [A]
  double speed_rad_s() const { return state_[1] / gear_ratio_; }  // output shaft [rad/s]
  double motor_speed_rad_s() const { return state_[1]; }          // motor shaft [rad/s]
  double angle_rad() const { return state_[2]; }                  // output shaft [rad]
  int64_t edges() const { return encoder_.count(); }
  bool held_by_friction() const { return held_; }
  uint64_t clocks() const { return clocks_; }

  // Pieces of motion longer than this are cut so a stop inside one is not missed.
  static constexpr unsigned kCheckLog2 = 15;  // 32,768 clocks: 0.57 ms at the bench's clock

 private:
  using Vec = std::array<double, 3>;
  using Mat = std::array<double, 9>;  // row-major
  struct Piece {
    Mat phi;
    Vec gamma_v;   // Gamma times [1/L, 0, 0]: the drive's part, per volt
    Vec gamma_tc;  // Gamma times [0, -1/J, 0]: the friction's part, per N m of Tc s
  };
  static constexpr unsigned kPieces = 48;

  Vec moved(const Vec& x, const Piece& p, double voltage, double friction) const;
  // The sliding state after n clocks (n < 2^kPieces) from x.
  Vec slide(Vec x, uint64_t n, double voltage, double friction) const;
  // Slides up to n clocks; returns the clocks used (fewer when it stopped or turned).
  uint64_t slide_until_event(uint64_t n, double voltage, const EdgeSink& edges, int64_t& net);
  // Held up to n clocks; returns the clocks used (fewer when it broke away).
  uint64_t hold_until_event(uint64_t n, double voltage);
  double held_current(double i0, double voltage, uint64_t n) const;
  void emit(const EdgeSink& edges, int64_t& net);

  MotorParams params_;
  uint64_t clock_hz_;
  double gear_ratio_;
  double inertia_;
  std::array<Piece, kPieces> pieces_;

  Vec state_{0.0, 0.0, 0.0};  // current, motor speed, output angle
  bool held_ = true;
  double sign_ = 1.0;  // direction of motion while sliding
  ShaftEncoder encoder_;
  int64_t run_edges_ = 0;  // edges of the run in one direction not yet handed on
  uint64_t clocks_ = 0;
};

}  // namespace sim::plant
