#include "sim/bench/live_bench.h"

#include <cmath>

#include "sim/bench/session_outputs.h"
#include "tools/live/json_text.h"

namespace sim::bench {

namespace {

constexpr double kTicksPerSecond = 200.0;
constexpr double kStatusSeconds = 0.25;
constexpr double kRateWindowSeconds = 1.0;

live::Layout bench_layout(const std::string& title) {
  live::Layout layout;
  layout.title = title;
  layout.time_label = "simulated time (s)";
  layout.panels = {
      {"velocity loop", "edges/s", std::nullopt, ""},
      {"position loop", "edges", std::nullopt, ""},
      {"command", "compare units", std::nullopt, ""},
      {"direction line PD2", "level", std::nullopt, ""},
      {"estimate theta", "", std::nullopt, ""},
      {"tick rate (wall clock)", "ticks/s", kTicksPerSecond, "the bench's 200 ticks/s"},
  };
  layout.series = {
      {"Frequency", 0, true}, {"Set_Frequency", 0, true}, {"motor speed (plant)", 0, false},
      {"Position", 1, true},  {"Set_Position", 1, true},  {"out", 2, true},
      {"compare", 2, true},   {"PD2", 3, true},
  };
  for (int n = 0; n < 6; n++) layout.series.push_back({"theta" + std::to_string(n), 4, true});
  layout.series.push_back({"ticks/s", 5, false});
  layout.history = 60 * 200;  // a minute of the bench
  return layout;
}

}  // namespace

LiveBench::LiveBench(const live::Endpoint& endpoint, const std::string& title)
    : feed_(bench_layout(title)), server_(feed_, endpoint) {}

LiveBench::~LiveBench() {
  server_.finish("the bench run has ended");
}

double LiveBench::ticks_per_second(double wall) {
  window_ticks_++;
  const double span = wall - window_start_;
  if (ticks_ <= window_ticks_ && span > 0.1) rate_ = static_cast<double>(window_ticks_) / span;
  if (span >= kRateWindowSeconds) {
    rate_ = static_cast<double>(window_ticks_) / span;
    window_start_ = wall;
    window_ticks_ = 0;
  }
  return rate_;
}

void LiveBench::tick(const TickRecord& r) {
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  ticks_++;
  const std::string mode = Mode_Name(r);
  if (mode != mode_) {
    feed_.mark({live::MarkKind::kMode, r.time_s, r.time_s, mode});
    mode_ = mode;
  }
  const double rate = ticks_per_second(wall);
  const bool adaptive = r.controller == 1;
  double values[15] = {
      static_cast<double>(r.frequency),
      static_cast<double>(r.set_frequency),
      r.speed_edges_per_s,
      static_cast<double>(r.position),
      static_cast<double>(r.set_position),
      r.out,
      static_cast<double>(r.compare),
      r.pd2 ? 1.0 : 0.0,
  };
  // The estimate only means something while the adaptive controller runs, as in the plots.
  for (int n = 0; n < 6; n++) values[8 + n] = adaptive ? r.theta[n] : std::nan("");
  values[14] = rate;
  feed_.add(r.time_s, values);

  if (wall < next_status_) return;
  next_status_ = wall + kStatusSeconds;
  const bool position = r.velocity_position == 1;
  feed_.set_status({
      {"tick", std::to_string(r.tick)},
      {"simulated s", live::fixed_text(r.time_s, 2)},
      {"ticks/s", live::fixed_text(rate, 0)},
      {"mode", mode},
      {"setpoint", std::to_string(position ? r.set_position : r.set_frequency)},
      {"measured", std::to_string(position ? r.position : r.frequency)},
      {"out", live::fixed_text(r.out, 2)},
      {"compare", std::to_string(r.compare)},
      {"PD2", r.pd2 ? "1" : "0"},
  });
}

}  // namespace sim::bench
