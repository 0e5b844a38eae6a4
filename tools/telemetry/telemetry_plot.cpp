#include "tools/telemetry/telemetry_plot.h"

#include <array>
#include <cmath>
#include <limits>

namespace telemetry {

void PlotData::add(const Line& line, double time) {
  if (line.ok()) {
    t.push_back(time);
    value.push_back(static_cast<double>(line.value));
  } else if (malformed_t.size() < kMaxMalformedMarks) {
    malformed_t.push_back(time);
    malformed_kind.push_back(*line.fault);
  }
}

plot::Figure make_figure(const PlotData& data, const std::vector<Gap>& gaps,
                         const std::string& input, TimeBase time_base) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  plot::Panel panel;
  panel.title = "velocity";
  panel.y_label = "edges/s";

  // The curve is broken inside every gap (a NaN sample), so it never bridges missing data.
  plot::Series series;
  series.label = "velocity";
  series.x.reserve(data.t.size() + gaps.size());
  series.y.reserve(data.t.size() + gaps.size());
  size_t next_gap = 0;
  for (size_t n = 0; n < data.t.size(); n++) {
    while (next_gap < gaps.size() && gaps[next_gap].end <= data.t[n]) {
      if (n > 0) {
        series.x.push_back((gaps[next_gap].start + gaps[next_gap].end) / 2);
        series.y.push_back(kNaN);
      }
      next_gap++;
    }
    series.x.push_back(data.t[n]);
    series.y.push_back(data.value[n]);
  }
  panel.series.push_back(std::move(series));

  for (const Gap& gap : gaps) {
    panel.spans.push_back(
        {gap.start, gap.end, gap.cause == GapCause::kDeviceLost ? "device lost" : "no data"});
  }
  // Each kind is named at its first mark only, so a burst of garbage does not bury the plot in
  // labels.
  std::array<bool, kMalformedKinds> labelled{};
  for (size_t n = 0; n < data.malformed_t.size(); n++) {
    const size_t kind = static_cast<size_t>(data.malformed_kind[n]);
    const bool first = !labelled[kind];
    labelled[kind] = true;
    panel.points.push_back(
        {data.malformed_t[n], kNaN, first ? std::string(name(data.malformed_kind[n])) : ""});
  }

  plot::Figure figure;
  figure.title = "Telemetry of " + input;
  if (time_base == TimeBase::kHost) {
    figure.x_label = "host time [s], when each line arrived";
  } else {
    figure.x_label = "tick time [s], line n at n x 5 ms";
    figure.x_min = 0;
  }
  figure.panels.push_back(std::move(panel));
  return figure;
}

}  // namespace telemetry
