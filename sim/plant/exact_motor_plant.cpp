#include "sim/plant/exact_motor_plant.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace sim::plant {
namespace {

constexpr uint64_t kMaxClockHz = 1'000'000'000'000;
// Terms of the Taylor series for the shortest piece, whose A h is at most 1/2 in norm.
constexpr unsigned kTaylorTerms = 20;

double limit_duty(double duty) {
  if (duty >= 0.0 && duty <= 1.0) return duty;
  return duty > 1.0 ? 1.0 : 0.0;
}

}  // namespace

ExactMotorPlant::ExactMotorPlant(const MotorParams& params, uint64_t clock_hz)
    : params_(params),
      clock_hz_(clock_hz),
      gear_ratio_(params.gear_ratio),
      inertia_(0.0),
      pieces_{},
      encoder_((params.validate(), params.encoder_lines)) {
  if (clock_hz == 0 || clock_hz > kMaxClockHz) {
    throw std::invalid_argument("processor clock must be between 1 Hz and 1 THz, got " +
                                std::to_string(clock_hz) + " Hz");
  }
  const MotorParams& p = params_;
  inertia_ = p.inertia_rotor + p.inertia_load / (p.gear_ratio * p.gear_ratio);
  const double a[9] = {-p.resistance / p.inductance,
                       -p.torque_constant / p.inductance,
                       0.0,
                       p.torque_constant / inertia_,
                       -p.viscous_friction / inertia_,
                       0.0,
                       0.0,
                       1.0 / p.gear_ratio,
                       0.0};
  // The shortest piece: one clock, halved until the row-sum norm of A h is at most 1/2, then
  // e^(A h) and its integral from the Taylor series, and doubled back up to one clock.
  double norm = 0.0;
  for (int r = 0; r < 3; r++) {
    norm = std::fmax(norm, std::fabs(a[r * 3]) + std::fabs(a[r * 3 + 1]) + std::fabs(a[r * 3 + 2]));
  }
  double h = 1.0 / static_cast<double>(clock_hz);
  unsigned halvings = 0;
  while (norm * h > 0.5) {
    h *= 0.5;
    halvings++;
  }
  Mat term{1, 0, 0, 0, 1, 0, 0, 0, 1};  // (A h)^k / k!
  Mat phi = term;
  Mat gamma{h, 0, 0, 0, h, 0, 0, 0, h};  // h sum (A h)^k / (k + 1)!
  for (unsigned k = 1; k < kTaylorTerms; k++) {
    Mat next{};
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) {
        next[r * 3 + c] =
            (term[r * 3] * a[c] + term[r * 3 + 1] * a[3 + c] + term[r * 3 + 2] * a[6 + c]) * h /
            static_cast<double>(k);
      }
    }
    term = next;
    for (int e = 0; e < 9; e++) {
      phi[e] += term[e];
      gamma[e] += term[e] * h / static_cast<double>(k + 1);
    }
  }
  auto column = [&](const Mat& m, int c, double scale) {
    return Vec{m[c] * scale, m[3 + c] * scale, m[6 + c] * scale};
  };
  Piece piece{phi, column(gamma, 0, 1.0 / p.inductance), column(gamma, 1, -1.0 / inertia_)};
  // Twice a piece: Phi Phi, and Gamma + Phi Gamma.
  auto doubled = [](const Piece& q) {
    Piece d{};
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) {
        d.phi[r * 3 + c] = q.phi[r * 3] * q.phi[c] + q.phi[r * 3 + 1] * q.phi[3 + c] +
                           q.phi[r * 3 + 2] * q.phi[6 + c];
      }
      d.gamma_v[r] = q.gamma_v[r] + (q.phi[r * 3] * q.gamma_v[0] + q.phi[r * 3 + 1] * q.gamma_v[1] +
                                     q.phi[r * 3 + 2] * q.gamma_v[2]);
      d.gamma_tc[r] =
          q.gamma_tc[r] + (q.phi[r * 3] * q.gamma_tc[0] + q.phi[r * 3 + 1] * q.gamma_tc[1] +
                           q.phi[r * 3 + 2] * q.gamma_tc[2]);
    }
    return d;
  };
  for (unsigned n = 0; n < halvings; n++) piece = doubled(piece);
  pieces_[0] = piece;
  for (unsigned k = 1; k < kPieces; k++) pieces_[k] = doubled(pieces_[k - 1]);
}

ExactMotorPlant::Vec ExactMotorPlant::moved(const Vec& x, const Piece& p, double voltage,
                                            double friction) const {
  Vec y;
  for (int r = 0; r < 3; r++) {
    y[r] = (p.phi[r * 3] * x[0] + p.phi[r * 3 + 1] * x[1] + p.phi[r * 3 + 2] * x[2]) +
           (p.gamma_v[r] * voltage + p.gamma_tc[r] * friction);
  }
  return y;
}

ExactMotorPlant::Vec ExactMotorPlant::slide(Vec x, uint64_t n, double voltage,
                                            double friction) const {
  for (unsigned k = kPieces; k-- > 0;) {
    if ((n >> k) & 1u) x = moved(x, pieces_[k], voltage, friction);
  }
  return x;
}

void ExactMotorPlant::emit(const EdgeSink& edges, int64_t& net) {
  if (run_edges_ == 0) return;
  if (edges) edges(run_edges_);
  net += run_edges_;
  run_edges_ = 0;
}

uint64_t ExactMotorPlant::slide_until_event(uint64_t n, double voltage, const EdgeSink& edges,
                                            int64_t& net) {
  const double tc = params_.coulomb_friction;
  uint64_t used = 0;
  while (used < n) {
    const double friction = tc * sign_;
    const uint64_t chunk = std::min<uint64_t>(n - used, uint64_t{1} << kCheckLog2);
    const Vec end = slide(state_, chunk, voltage, friction);
    if (end[1] * sign_ > 0.0) {
      state_ = end;
      run_edges_ += encoder_.move_to(state_[2]);
      used += chunk;
      continue;
    }
    // The speed reached 0 inside the chunk: the last clock still moving is found bit by bit
    // from the top, and the event falls on the clock after it.
    uint64_t moving = 0;
    Vec x = state_;
    for (unsigned k = kCheckLog2 + 1; k-- > 0;) {
      const uint64_t step = uint64_t{1} << k;
      if (moving + step >= chunk) continue;
      const Vec y = moved(x, pieces_[k], voltage, friction);
      if (y[1] * sign_ > 0.0) {
        x = y;
        moving += step;
      }
    }
    state_ = moved(x, pieces_[0], voltage, friction);
    used += moving + 1;
    run_edges_ += encoder_.move_to(state_[2]);
    emit(edges, net);  // a run of edges in one direction ends here
    if (tc > 0.0 || state_[1] == 0.0) {
      // Friction holds the shaft from here until a drive torque above it tears it loose.
      state_[1] = 0.0;
      held_ = true;
      return used;
    }
    sign_ = -sign_;  // no friction to stop it: it simply turns back
  }
  return used;
}

double ExactMotorPlant::held_current(double i0, double voltage, uint64_t n) const {
  const double i_end = voltage / params_.resistance;
  const double t = static_cast<double>(n) / static_cast<double>(clock_hz_);
  return i_end + (i0 - i_end) * std::exp(-params_.resistance / params_.inductance * t);
}

uint64_t ExactMotorPlant::hold_until_event(uint64_t n, double voltage) {
  const double kt = params_.torque_constant;
  const double tc = params_.coulomb_friction;
  const double i0 = state_[0];
  auto breaks_loose = [&](double i) { return std::fabs(kt * i) > tc; };
  if (breaks_loose(i0)) {
    held_ = false;
    sign_ = i0 > 0.0 ? 1.0 : -1.0;
    return 0;
  }
  const double i_end = voltage / params_.resistance;
  if (!breaks_loose(i_end)) {
    state_[0] = held_current(i0, voltage, n);
    return n;
  }
  // The current rises monotonically towards i_end and crosses the break-away current on the
  // way, at t = L/R ln((i0 - i_end) / (i_break - i_end)).
  const double i_break = (i_end > 0.0 ? tc : -tc) / kt;
  const double t =
      params_.inductance / params_.resistance * std::log((i0 - i_end) / (i_break - i_end));
  const double at = t * static_cast<double>(clock_hz_);
  if (!(at < static_cast<double>(n))) {
    state_[0] = held_current(i0, voltage, n);
    if (!breaks_loose(state_[0])) return n;
    held_ = false;
    sign_ = i_end > 0.0 ? 1.0 : -1.0;
    return n;
  }
  // The clock found from t may be off by rounding (far off only when i_end is within rounding of
  // the break-away current): the first clock past it is searched for, the current being monotonic.
  uint64_t c = at < 1.0 ? 1 : static_cast<uint64_t>(std::ceil(at));
  if (!breaks_loose(held_current(i0, voltage, c))) {
    uint64_t below = c, above = n;  // not loose at `below`; loose at `above`, or the end
    while (above - below > 1) {
      const uint64_t mid = below + (above - below) / 2;
      (breaks_loose(held_current(i0, voltage, mid)) ? above : below) = mid;
    }
    c = above;
  }
  state_[0] = held_current(i0, voltage, c);
  if (breaks_loose(state_[0])) {
    held_ = false;
    sign_ = i_end > 0.0 ? 1.0 : -1.0;
  }
  return c;
}

int64_t ExactMotorPlant::advance(uint64_t clocks, double duty, bool forward,
                                 const EdgeSink& edges) {
  const double magnitude = params_.supply_voltage * limit_duty(duty);
  const double voltage = forward ? magnitude : -magnitude;
  int64_t net = 0;
  uint64_t left = clocks;
  while (left > 0) {
    left -= held_ ? hold_until_event(left, voltage) : slide_until_event(left, voltage, edges, net);
  }
  emit(edges, net);
  clocks_ += clocks;
  return net;
}

}  // namespace sim::plant
