// The per-tick CSV and the plot of a session.
#pragma once

#include <string>
#include <vector>

#include "sim/bench/session.h"
#include "sim/bench/thinned_series.h"
#include "tools/plot/figure.h"

namespace sim::bench {

// Appended to `out`.
void Write_Csv_Header(std::string& out);
void Write_Csv_Row(std::string& out, const TickRecord& r);

// The plot of a session, gathered tick by tick: setpoints and measurements, the command, the
// estimates while the adaptive controller ran, with every change of mode marked. Each series is
// thinned to a few thousand buckets of the planned run (thinned_series.h), so a long run's plot
// takes no more memory than a short one's; a run of fewer than 16,384 ticks keeps every tick.
class PlotRecorder {
 public:
  explicit PlotRecorder(uint64_t planned_ticks);
  void add(const TickRecord& r);
  // PNG or SVG by the extension; throws what plot::write_figure throws.
  void write(const std::string& path, const std::string& title);

 private:
  static constexpr int kSeries = 13;
  uint64_t per_bucket_;
  std::vector<ThinnedSeries> series_;
  std::vector<plot::Marker> markers_;
  std::string mode_;
  bool adaptive_ran_ = false, position_ran_ = false, plant_ = false;
};

// "PID velocity", "adaptive position, model 2", ... for the mode a tick ran in.
std::string Mode_Name(const TickRecord& r);

}  // namespace sim::bench
