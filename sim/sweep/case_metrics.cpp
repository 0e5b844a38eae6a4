#include "sim/sweep/case_metrics.h"

#include <cmath>

#include "sim/bench/machine/variable_values.h"
#include "sim/sweep/number_text.h"

namespace sim::sweep {
namespace {

// Where the estimator holds its forgetting factor at the least under variable forgetting: the
// velocity model's floor and the position model's.
constexpr double kVelocityLamdaFloor = 0.98;
constexpr double kPositionLamdaFloor = 0.97;
// The most the PWM compare value can be: a command at its limit.
constexpr double kCommandLimit = 999.0;

std::string Optional_Text(const std::optional<double>& value) {
  return value ? Number_Text(*value) : std::string();
}

}  // namespace

const std::vector<MetricInfo>& Run_Metrics() {
  static const std::vector<MetricInfo> metrics = {
      {"rise_time", "s"},       {"overshoot", "%"},        {"settling_2", "s"},
      {"settling_5", "s"},      {"steady_error", "%"},     {"iae", "counts*s"},
      {"ise", "counts^2*s"},    {"mean_signal", "counts"}, {"holds", "-"},
      {"saturation", "%"},      {"reversals", "1/s"},      {"first_nonfinite", "tick"},
      {"floor_ticks", "ticks"}, {"theta_final_0", "-"},    {"theta_final_1", "-"},
      {"theta_final_2", "-"},   {"theta_final_3", "-"},    {"theta_final_4", "-"},
      {"theta_final_5", "-"},
  };
  return metrics;
}

CaseMetrics::CaseMetrics(const SweepSpec& spec, const sim::bench::Machine& machine)
    : spec_(spec),
      plant_signal_(spec.plant_signal),
      lamda_(machine.find("lamda")),
      P_(machine.find("P")),
      forgetting_(machine.find("Forgetting_Type")) {}

void CaseMetrics::start_step(const sim::bench::TickRecord& r, double y, double setpoint) {
  stepped_ = true;
  step_t_ = r.time_s;
  from_ = y;
  to_ = setpoint;
  t10_.reset();
  t90_.reset();
  peak_ = 0.0;
  outside_2_.reset();
  outside_5_.reset();
  ever_2_ = ever_5_ = false;
  iae_ = ise_ = 0.0;
}

void CaseMetrics::add(const sim::bench::TickRecord& r, sim::bench::Machine& machine) {
  if (ticks_ == 0) first_t_ = r.time_s;
  if (ticks_ == 1) tick_s_ = r.time_s - first_t_;
  ticks_++;
  last_t_ = r.time_s;
  const bool position_loop = r.velocity_position == 1;
  const double setpoint = position_loop ? r.set_position : r.set_frequency;
  double y = position_loop ? r.position : r.frequency;
  if (plant_signal_ && !position_loop) y = r.speed_edges_per_s;

  if (position_loop != position_loop_ || setpoint != setpoint_) start_step(r, y, setpoint);
  position_loop_ = position_loop;
  setpoint_ = setpoint;

  if (stepped_ && std::isfinite(y)) {
    const double size = to_ - from_;
    const double error = setpoint - y;
    iae_ += std::fabs(error) * tick_s_;
    ise_ += error * error * tick_s_;
    if (size != 0.0) {
      const double progress = (y - from_) / size;  // 0 at the start, 1 at the setpoint
      if (!t10_ && progress >= 0.1) t10_ = r.time_s;
      if (!t90_ && progress >= 0.9) t90_ = r.time_s;
      peak_ = std::fmax(peak_, progress - 1.0);
      const double off = std::fabs(y - to_) / std::fabs(size);
      if (off > 0.02) outside_2_ = r.time_s;
      if (off > 0.05) outside_5_ = r.time_s;
    }
  }

  // The window at the end: the samples of the last seconds that steady_error, mean_signal and
  // holds look at.
  const double window_s = std::fmax(spec_.steady_seconds, spec_.hold.last_seconds);
  window_.push_back({r.time_s, y, setpoint});
  while (window_.front().t <= r.time_s - window_s) window_.pop_front();

  const double band = spec_.hold.band_percent / 100.0 * std::fabs(setpoint);
  if (!(std::fabs(y - setpoint) <= band)) last_out_of_hold_ = ticks_;

  if (std::fabs(r.out) >= kCommandLimit) saturated_++;
  if (pd2_ && *pd2_ != r.pd2) reversals_++;
  pd2_ = r.pd2;
  for (unsigned row = 0; row < 6; row++) theta_[row] = r.theta[row];

  if (!first_nonfinite_) {
    bool finite = true;
    for (const double t : r.theta) finite &= std::isfinite(t);
    if (P_) {
      for (unsigned e = 0; e < P_->rows * P_->cols && finite; e++) {
        finite &= std::isfinite(sim::bench::As_Double(machine.read_raw(*P_, e)));
      }
    }
    if (!finite) first_nonfinite_ = r.tick;
  }
  if (lamda_ && forgetting_ && r.controller == 1 && machine.read_raw(*forgetting_, 0) == 1) {
    const double lamda = sim::bench::As_Double(machine.read_raw(*lamda_, 0));
    if (lamda == (position_loop ? kPositionLamdaFloor : kVelocityLamdaFloor)) floor_ticks_++;
  }
}

MetricFields CaseMetrics::fields() const {
  std::optional<double> rise, overshoot, settling_2, settling_5, steady, iae, ise, mean_signal;
  std::string holds;
  if (stepped_) {
    iae = iae_;
    ise = ise_;
    if (to_ != from_) {
      if (t10_ && t90_) rise = *t90_ - *t10_;
      overshoot = 100.0 * peak_;
      // Settled from the sample after the last one outside the band; never left it: at once.
      // Outside at the end: not settled.
      auto settled = [&](const std::optional<double>& outside) -> std::optional<double> {
        if (!outside) return 0.0;
        if (*outside >= last_t_) return std::nullopt;
        return *outside + tick_s_ - step_t_;
      };
      settling_2 = settled(outside_2_);
      settling_5 = settled(outside_5_);
    }
  }
  if (ticks_) {
    double error = 0.0, signal = 0.0;
    size_t n = 0;
    for (const Sample& s : window_) {
      if (s.t <= last_t_ - spec_.steady_seconds) continue;
      error += std::fabs(s.r - s.y);
      signal += s.y;
      n++;
    }
    if (n && std::isfinite(signal)) {
      mean_signal = signal / static_cast<double>(n);
      if (setpoint_ != 0.0) steady = 100.0 * error / static_cast<double>(n) / std::fabs(setpoint_);
    }
    // Holds: no sample outside the band in the last seconds (all of a shorter run).
    const double hold_ticks = std::ceil(spec_.hold.last_seconds / tick_s_ - 1e-9);
    const bool nan_signal = !window_.empty() && std::isnan(window_.back().y);
    if (!nan_signal) {
      const bool out =
          last_out_of_hold_ && static_cast<double>(ticks_ - *last_out_of_hold_) < hold_ticks;
      holds = out ? "no" : "yes";
    }
  }
  const double run_s = static_cast<double>(ticks_) * tick_s_;
  MetricFields f = {
      {"rise_time", Optional_Text(rise)},
      {"overshoot", Optional_Text(overshoot)},
      {"settling_2", Optional_Text(settling_2)},
      {"settling_5", Optional_Text(settling_5)},
      {"steady_error", Optional_Text(steady)},
      {"iae", Optional_Text(iae)},
      {"ise", Optional_Text(ise)},
      {"mean_signal", Optional_Text(mean_signal)},
      {"holds", holds},
      {"saturation",
       ticks_ ? Number_Text(100.0 * static_cast<double>(saturated_) / static_cast<double>(ticks_))
              : ""},
      {"reversals", run_s > 0 ? Number_Text(static_cast<double>(reversals_) / run_s) : ""},
      {"first_nonfinite", first_nonfinite_ ? std::to_string(*first_nonfinite_) : std::string()},
      {"floor_ticks", std::to_string(floor_ticks_)},
  };
  for (unsigned row = 0; row < 6; row++) {
    f.emplace_back("theta_final_" + std::to_string(row), ticks_ ? Number_Text(theta_[row]) : "");
  }
  return f;
}

}  // namespace sim::sweep
