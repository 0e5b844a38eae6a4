#include "tools/telemetry/status_line.h"

#include <cstdio>

namespace telemetry {

namespace {
// The rate is taken over about the last second, so it follows changes yet does not flicker.
constexpr double kRateWindowSeconds = 1.0;
}  // namespace

std::string StatusLine::text(double t, const RunStats& stats, const std::string& note) {
  next_ = t + kIntervalSeconds;
  history_.emplace_back(t, stats.lines());
  while (history_.size() > 2 && t - history_[1].first >= kRateWindowSeconds) history_.pop_front();

  char rate[48] = "-";
  const auto& [then, lines_then] = history_.front();
  if (t - then > 0.1) {
    std::snprintf(rate, sizeof rate, "%.1f",
                  static_cast<double>(stats.lines() - lines_then) / (t - then));
  }
  std::string line = std::string(rate) + " lines/s (expected " +
                     std::to_string(static_cast<int>(kExpectedLinesPerSecond)) + ")";
  if (stats.last()) {
    line += "  last " + std::to_string(*stats.last()) + "  min " + std::to_string(*stats.min()) +
            "  max " + std::to_string(*stats.max());
  } else {
    line += "  no value yet";
  }
  line += "  malformed " + std::to_string(stats.malformed()) + "  gaps " +
          std::to_string(stats.gaps().size());
  if (!note.empty()) line += "  " + note;
  return line;
}

}  // namespace telemetry
