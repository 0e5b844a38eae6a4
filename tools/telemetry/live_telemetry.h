// motorctl-telemetry's live view (--serve): every value with the line rate at its arrival, the
// gaps and malformed lines where they happened, and the status line's counters.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "common/endpoint/endpoint.h"
#include "tools/live/feed.h"
#include "tools/live/live_server.h"
#include "tools/telemetry/line_parser.h"
#include "tools/telemetry/run_stats.h"

namespace telemetry {

class LiveTelemetry {
 public:
  static constexpr double kUpdateSeconds = 0.25;

  // Listens at once; throws std::runtime_error when it cannot.
  LiveTelemetry(const live::Endpoint& endpoint, const std::string& input);

  std::string url() const { return server_.url(); }

  // A line the run took (after RunStats::add), arrived at run second `t`.
  void add(const Line& line, double t, const RunStats& stats);
  // The counters, and any gap found since the last call; at most every kUpdateSeconds unless
  // `now_or_never` (the end of the run).
  void update(double t, const RunStats& stats, const std::string& note, bool now_or_never = false);
  // Pages get the last counters and learn why the run ended.
  void finish(double t, const RunStats& stats, const std::string& ended_by);

 private:
  double rate(double t, uint64_t lines);

  live::Feed feed_;
  live::LiveServer server_;
  std::deque<std::pair<double, uint64_t>> recent_;  // (time, lines) over the last second
  size_t gaps_marked_ = 0;
  double next_update_ = 0;
  double last_rate_ = 0;
};

}  // namespace telemetry
