// The figure of a session: setpoints and measurements, the command applied to the drive, what
// the adaptive law asked for before the limit, and the estimates named by the model they belong
// to, with the modes the run went through as a strip of bands above the panels and each setpoint
// write marked on the time axis of its loop's panel.
//
// It is gathered tick by tick. Each series is thinned to a few thousand buckets of the planned
// run (thinned_series.h), so a long run's plot takes no more memory than a short one's; a run of
// fewer than 16,384 ticks keeps every tick.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/bench/outputs/thinned_series.h"
#include "sim/bench/outputs/tick_record.h"
#include "tools/plot/figure.h"

namespace sim::bench {

// The adaptive law's request is drawn up to this far either side; beyond, at this value.
inline constexpr double kOutRealShown = 5000;

class SessionPlot {
 public:
  explicit SessionPlot(uint64_t planned_ticks);
  void add(const TickRecord& r);
  plot::Figure figure(const std::string& title);
  // PNG, SVG or PDF by the extension; throws what plot::write_figure throws.
  void write(const std::string& path, const std::string& title);

 private:
  static constexpr int kSeries = 13;
  std::vector<ThinnedSeries> series_;
  std::vector<plot::Mode> modes_;
  std::string mode_;
  std::array<uint8_t, 4> selectors_{};  // what Mode_Name reads, at the last named mode
  bool adaptive_ran_ = false, adaptive_position_ = false, position_ran_ = false, plant_ = false;
  bool real_held_ = false;
  // Where each loop's setpoint was written, for its panel's time axis; a run keeps at most
  // kMostMarks of each, so a console that writes every tick cannot grow the plot without end.
  static constexpr size_t kMostMarks = 10'000;
  std::vector<double> velocity_marks_, position_marks_;
  bool have_last_ = false;
  int32_t last_set_frequency_ = 0, last_set_position_ = 0;
};

// The figure of ticks already recorded, every one kept.
plot::Figure Session_Figure(const std::string& title, const std::vector<TickRecord>& ticks);

}  // namespace sim::bench
