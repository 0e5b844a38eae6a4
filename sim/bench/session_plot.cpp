#include "sim/bench/session_plot.h"

#include <cmath>

#include "sim/bench/session_outputs.h"
#include "tools/plot/plot.h"

namespace sim::bench {
namespace {

// The estimate's elements by name: which row of theta holds each in the velocity model
// (a1 a2 b1 b2) and in the position model (a1 a2 a3 b1 b2 b3); -1 where the model has none.
struct Estimate {
  const char* name;
  int velocity_row, position_row;
};
constexpr Estimate kEstimates[] = {
    {"a1", 0, 0}, {"a2", 1, 1}, {"a3", -1, 2}, {"b1", 2, 3}, {"b2", 3, 4}, {"b3", -1, 5},
};

}  // namespace

plot::Figure Session_Figure(const std::string& title, const std::vector<TickRecord>& ticks) {
  const double nan = std::nan("");
  plot::Series set_f{"Set_Frequency", {}, {}, {}, true},
      freq{"Frequency (measured)", {}, {}, {}, true},
      speed{"motor speed (plant)", {}, {}, {}, false};
  plot::Series set_p{"Set_Position", {}, {}, {}, true}, pos{"Position", {}, {}, {}, false};
  plot::Series out{"out (applied)", {}, {}, {}, false};
  plot::Series real{"out_real", {}, {}, plot::Color{148, 103, 189}, false};
  std::vector<plot::Series> estimates;
  for (const Estimate& e : kEstimates) estimates.push_back({e.name, {}, {}, {}, false});

  plot::Figure figure;
  bool adaptive_ran = false, adaptive_position = false, plant = false, position_ran = false;
  bool real_held = false;
  std::string mode;
  for (const TickRecord& r : ticks) {
    const double t = r.time_s;
    const std::string now = Mode_Name(r);
    if (now != mode) {
      // The first mode holds from reset: it was set before start-up.
      figure.modes.push_back({figure.modes.empty() ? 0.0 : t, now});
      mode = now;
    }
    const bool adaptive = r.controller == 1, position = r.velocity_position == 1;
    adaptive_ran |= adaptive;
    adaptive_position |= adaptive && position;
    position_ran |= position;
    plant |= !std::isnan(r.speed_edges_per_s);
    for (plot::Series* s : {&set_f, &freq, &speed, &set_p, &pos, &out, &real}) s->x.push_back(t);
    set_f.y.push_back(r.set_frequency);
    freq.y.push_back(r.frequency);
    speed.y.push_back(r.speed_edges_per_s);
    set_p.y.push_back(r.set_position);
    pos.y.push_back(r.position);
    out.y.push_back(r.out);
    real_held |= adaptive && std::fabs(r.out_real) > kOutRealShown;
    real.y.push_back(adaptive ? std::fmax(-kOutRealShown, std::fmin(kOutRealShown, r.out_real))
                              : nan);
    for (size_t e = 0; e < estimates.size(); e++) {
      const int row = position ? kEstimates[e].position_row : kEstimates[e].velocity_row;
      estimates[e].x.push_back(t);
      estimates[e].y.push_back(adaptive && row >= 0 ? r.theta[row] : nan);
    }
  }

  figure.title = title;
  figure.x_label = "time [s]";
  figure.x_min = 0;  // from reset
  figure.panel_height = 250;
  plot::Panel velocity{"Velocity loop", "edges/s", {set_f, freq}, {}, {}, {}, {}};
  if (plant) velocity.series.push_back(speed);
  figure.panels.push_back(velocity);
  if (position_ran) {
    figure.panels.push_back({"Position loop", "edges", {set_p, pos}, {}, {}, {}, {}});
  }
  figure.panels.push_back({"Command applied to the drive (limited to +-999)",
                           "PWM compare units",
                           {out},
                           {},
                           {},
                           {},
                           {}});
  if (adaptive_ran) {
    std::string held = real_held ? ", drawn at +-5000 where beyond" : "";
    figure.panels.push_back({"Adaptive law's command before the limit (adaptive ticks" + held + ")",
                             "out_real",
                             {real},
                             {},
                             {},
                             {},
                             {}});
    plot::Panel theta{adaptive_position
                          ? "Estimates (adaptive ticks): velocity model a1 a2 b1 b2, position "
                            "model a1 a2 a3 b1 b2 b3"
                          : "Estimates (adaptive ticks) of the velocity model",
                      "theta",
                      {},
                      {},
                      {},
                      {},
                      {}};
    for (size_t e = 0; e < estimates.size(); e++) {
      if (adaptive_position || kEstimates[e].velocity_row >= 0) {
        theta.series.push_back(std::move(estimates[e]));
      }
    }
    figure.panels.push_back(std::move(theta));
  }
  return figure;
}

void Write_Plot(const std::string& path, const std::string& title,
                const std::vector<TickRecord>& ticks) {
  plot::write_figure(Session_Figure(title, ticks), path);
}

}  // namespace sim::bench
