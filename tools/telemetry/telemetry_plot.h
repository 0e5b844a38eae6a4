// The plot of a run: the value over the run's time base, gaps as shaded spans, malformed lines as
// marks on the bottom edge (their time is known, their value is not).
#pragma once

#include <string>
#include <vector>

#include "tools/plot/figure.h"
#include "tools/telemetry/line_parser.h"
#include "tools/telemetry/options.h"
#include "tools/telemetry/run_stats.h"

namespace telemetry {

// What the plot needs, collected during the run.
struct PlotData {
  std::vector<double> t, value;
  std::vector<double> malformed_t;
  std::vector<Malformed> malformed_kind;

  // Marks beyond this many would only hide the curve; the rest are counted, not drawn.
  static constexpr size_t kMaxMalformedMarks = 10000;
  void add(const Line& line, double t);
};

// `gaps` in the same time base as the data.
plot::Figure make_figure(const PlotData& data, const std::vector<Gap>& gaps,
                         const std::string& input, TimeBase time_base);

}  // namespace telemetry
