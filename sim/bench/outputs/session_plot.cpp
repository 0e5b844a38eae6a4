#include "sim/bench/outputs/session_plot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/bench/outputs/estimate_names.h"
#include "sim/bench/outputs/session_outputs.h"
#include "tools/plot/palette.h"
#include "tools/plot/plot.h"

namespace sim::bench {
namespace {

// Buckets a plot's series are thinned to: several per pixel column of the widest figure.
constexpr uint64_t kPlotBuckets = 8192;

// The series in the order they are recorded; the estimates follow kReal.
enum { kSetF, kFreq, kSpeed, kSetP, kPos, kOut, kReal, kFirstEstimate };

}  // namespace

SessionPlot::SessionPlot(uint64_t planned_ticks) {
  const uint64_t per_bucket = std::max<uint64_t>(1, planned_ticks / kPlotBuckets);
  for (int n = 0; n < kSeries; n++) series_.emplace_back(per_bucket);
}

void SessionPlot::add(const TickRecord& r) {
  const double t = r.time_s;
  // The mode is named only when its selectors changed: a name is a string built per call.
  const std::array<uint8_t, 4> selectors = {r.controller, r.velocity_position, r.velocity_model,
                                            r.position_model};
  if (modes_.empty() || selectors != selectors_) {
    selectors_ = selectors;
    std::string now = Mode_Name(r);
    if (now != mode_) {
      // The first mode holds from reset: it was set before start-up.
      modes_.push_back({modes_.empty() ? 0.0 : t, now});
      mode_ = std::move(now);
    }
  }
  const bool adaptive = r.controller == 1, position = r.velocity_position == 1;
  adaptive_ran_ |= adaptive;
  adaptive_position_ |= adaptive && position;
  position_ran_ |= position;
  plant_ |= !std::isnan(r.speed_edges_per_s);
  real_held_ |= adaptive && std::fabs(r.out_real) > kOutRealShown;
  const double nan = std::nan("");
  // A setpoint write is marked on the time axis of its loop's panel.
  if (have_last_ && r.set_frequency != last_set_frequency_ && velocity_marks_.size() < kMostMarks) {
    velocity_marks_.push_back(t);
  }
  if (have_last_ && r.set_position != last_set_position_ && position_marks_.size() < kMostMarks) {
    position_marks_.push_back(t);
  }
  have_last_ = true;
  last_set_frequency_ = r.set_frequency;
  last_set_position_ = r.set_position;
  series_[kSetF].add(t, r.set_frequency);
  series_[kFreq].add(t, r.frequency);
  series_[kSpeed].add(t, r.speed_edges_per_s);
  series_[kSetP].add(t, r.set_position);
  series_[kPos].add(t, r.position);
  series_[kOut].add(t, r.out);
  series_[kReal].add(
      t, adaptive ? std::fmax(-kOutRealShown, std::fmin(kOutRealShown, r.out_real)) : nan);
  for (int e = 0; e < kEstimateCount; e++) series_[kFirstEstimate + e].add(t, Estimate_Value(r, e));
}

plot::Figure SessionPlot::figure(const std::string& title) {
  std::vector<plot::Series> s(kSeries);
  const struct {
    const char* label;
    bool steps;
  } kLooks[kFirstEstimate] = {{"Set_Frequency", true},
                              {"Frequency (measured)", true},
                              {"motor speed (plant)", false},
                              {"Set_Position", true},
                              {"Position", false},
                              {"out (applied)", false},
                              {"out_real", false}};
  for (int n = 0; n < kSeries; n++) {
    s[n].label = n < kFirstEstimate ? kLooks[n].label : kEstimateNames[n - kFirstEstimate].name;
    s[n].steps = n < kFirstEstimate && kLooks[n].steps;
    series_[n].finish(s[n].x, s[n].y);
  }
  s[kReal].color = plot::Color{148, 103, 189};
  // Each estimate keeps its colour whichever model's elements the panel shows, as in the live view.
  for (int e = 0; e < kEstimateCount; e++) s[kFirstEstimate + e].color = plot::palette_color(e);

  plot::Figure figure;
  figure.title = title;
  figure.x_label = "time [s]";
  figure.x_min = 0;  // from reset
  figure.panel_height = 250;
  figure.modes = modes_;
  plot::Panel velocity{"Velocity loop", "edges/s", {s[kSetF], s[kFreq]}};
  velocity.x_marks = velocity_marks_;
  if (plant_) velocity.series.push_back(s[kSpeed]);
  figure.panels.push_back(velocity);
  if (position_ran_) {
    plot::Panel position{"Position loop", "edges", {s[kSetP], s[kPos]}};
    position.x_marks = position_marks_;
    figure.panels.push_back(position);
  }
  figure.panels.push_back({"Command applied to the drive (limited to +-999)",
                           "PWM compare units",
                           {s[kOut]},
                           {},
                           {},
                           {},
                           {}});
  if (adaptive_ran_) {
    std::string held = real_held_ ? ", drawn at +-5000 where beyond" : "";
    figure.panels.push_back({"Adaptive law's command before the limit (adaptive ticks" + held + ")",
                             "out_real",
                             {s[kReal]},
                             {},
                             {},
                             {},
                             {}});
    plot::Panel theta{adaptive_position_
                          ? "Estimates (adaptive ticks): velocity model a1 a2 b1 b2, position "
                            "model a1 a2 a3 b1 b2 b3"
                          : "Estimates (adaptive ticks) of the velocity model",
                      "theta",
                      {},
                      {},
                      {},
                      {},
                      {}};
    for (int e = 0; e < kEstimateCount; e++) {
      if (adaptive_position_ || kEstimateNames[e].velocity_row >= 0) {
        theta.series.push_back(std::move(s[kFirstEstimate + e]));
      }
    }
    figure.panels.push_back(std::move(theta));
  }
  return figure;
}

void SessionPlot::write(const std::string& path, const std::string& title) {
  plot::write_figure(figure(title), path);
}

plot::Figure Session_Figure(const std::string& title, const std::vector<TickRecord>& ticks) {
  SessionPlot plot(ticks.size());
  for (const TickRecord& r : ticks) plot.add(r);
  return plot.figure(title);
}

}  // namespace sim::bench
