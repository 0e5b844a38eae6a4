#include "sim/bench/live/live_bench.h"

#include <cmath>
#include <cstdio>

#include "sim/bench/outputs/estimate_names.h"
#include "sim/bench/outputs/session_outputs.h"
#include "sim/bench/runner/tick_schedule.h"
#include "tools/live/json_text.h"
#include "tools/plot/palette.h"

namespace sim::bench {

namespace {

constexpr double kStatusSeconds = 0.25;
constexpr double kRateWindowSeconds = 1.0;

// The plots' colour for the series at `place` in its panel, as CSS.
std::string Color(size_t place) {
  const plot::Color c = plot::palette_color(place);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

live::Layout bench_layout(const std::string& title) {
  live::Layout layout;
  layout.title = title;
  layout.time_label = "simulated time (s)";
  // As in the plots: the position panel once the position loop has run, the estimates (named
  // after their model's elements) while the adaptive controller runs, setpoints blue and
  // measurements orange.
  layout.panels = {
      {"velocity loop", "edges/s", std::nullopt, "", false, std::nullopt},
      {"position loop", "edges", std::nullopt, "", true, std::nullopt},
      {"command", "compare units", std::nullopt, "", false, std::nullopt},
      {"direction line PD2", "level", std::nullopt, "", false, std::pair{-0.2, 1.2}},
      {"estimates (adaptive ticks)", "", std::nullopt, "", true, std::nullopt},
      {"tick rate (wall clock)", "ticks/s", kTicksPerSecond, "the bench's 200 ticks/s", false,
       std::nullopt},
  };
  layout.series = {
      {"Frequency", 0, true, Color(1)},
      {"Set_Frequency", 0, true, Color(0)},
      {"motor speed (plant)", 0, false, Color(2)},
      {"Position", 1, true, Color(1)},
      {"Set_Position", 1, true, Color(0)},
      {"out", 2, true, Color(0)},
      {"compare", 2, true, Color(1)},
      {"PD2", 3, true, Color(0)},
  };
  for (int e = 0; e < kEstimateCount; e++) {
    layout.series.push_back({kEstimateNames[e].name, 4, true, Color(static_cast<size_t>(e))});
  }
  layout.series.push_back({"ticks/s", 5, false, Color(0)});
  layout.history = 60 * kTicksPerSecond;  // a minute of the bench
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
  // A setpoint written since the last tick, marked on its loop's time axis.
  if (ticks_ > 1 && r.set_frequency != set_frequency_) {
    feed_.mark({live::MarkKind::kWrite, r.time_s, r.time_s,
                "Set_Frequency = " + std::to_string(r.set_frequency)});
  }
  if (ticks_ > 1 && r.set_position != set_position_) {
    feed_.mark({live::MarkKind::kWrite, r.time_s, r.time_s,
                "Set_Position = " + std::to_string(r.set_position)});
  }
  set_frequency_ = r.set_frequency;
  set_position_ = r.set_position;
  const double rate = ticks_per_second(wall);
  position_ran_ |= r.velocity_position == 1;
  const double nan = std::nan("");
  double values[15] = {
      static_cast<double>(r.frequency),
      static_cast<double>(r.set_frequency),
      r.speed_edges_per_s,
      position_ran_ ? static_cast<double>(r.position) : nan,
      position_ran_ ? static_cast<double>(r.set_position) : nan,
      r.out,
      static_cast<double>(r.compare),
      r.pd2 ? 1.0 : 0.0,
  };
  // The estimate only means something while the adaptive controller runs, as in the plots.
  for (int e = 0; e < kEstimateCount; e++) values[8 + e] = Estimate_Value(r, e);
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
