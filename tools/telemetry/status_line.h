// The live status line: lines per second against the expected 200, the last value, min/max,
// malformed lines and gaps, redrawn a few times a second.
#pragma once

#include <deque>
#include <string>
#include <utility>

#include "tools/telemetry/run_stats.h"

namespace telemetry {

inline constexpr double kExpectedLinesPerSecond = 200.0;

class StatusLine {
 public:
  static constexpr double kIntervalSeconds = 0.25;

  bool due(double t) const { return t >= next_; }
  // The text at run second `t`; `note` says what the reader is doing when it is not reading
  // ("waiting for /dev/ttyACM0"), or how long the line has been silent.
  std::string text(double t, const RunStats& stats, const std::string& note);

 private:
  double next_ = 0;
  std::deque<std::pair<double, uint64_t>> history_;  // (run second, lines) of recent redraws
};

}  // namespace telemetry
