#include "tools/telemetry/live_telemetry.h"

#include <cmath>

#include "tools/live/json_text.h"
#include "tools/telemetry/status_line.h"

namespace telemetry {

namespace {

// The rate is taken over about the last second, as on the status line.
constexpr double kRateWindowSeconds = 1.0;

live::Layout telemetry_layout(const std::string& input) {
  live::Layout layout;
  layout.title = "Telemetry of " + input;
  layout.time_label = "host time (s)";
  layout.panels = {{"velocity", "edges/s", std::nullopt, ""},
                   {"line rate", "lines/s", kExpectedLinesPerSecond,
                    "expected " + std::to_string(static_cast<int>(kExpectedLinesPerSecond))}};
  layout.series = {{"velocity", 0, false}, {"lines/s", 1, false}};
  layout.history = 120 * 200;  // two minutes of the line
  return layout;
}

}  // namespace

LiveTelemetry::LiveTelemetry(const live::Endpoint& endpoint, const std::string& input)
    : feed_(telemetry_layout(input)), server_(feed_, endpoint) {}

double LiveTelemetry::rate(double t, uint64_t lines) {
  recent_.emplace_back(t, lines);
  while (recent_.size() > 2 && t - recent_[1].first >= kRateWindowSeconds) recent_.pop_front();
  const auto& [then, lines_then] = recent_.front();
  if (t - then > 0.1) last_rate_ = static_cast<double>(lines - lines_then) / (t - then);
  return last_rate_;
}

void LiveTelemetry::add(const Line& line, double t, const RunStats& stats) {
  const double line_rate = rate(t, stats.lines());
  if (line.ok()) {
    const double values[2] = {static_cast<double>(line.value), line_rate};
    feed_.add(t, values);
  } else {
    feed_.mark({live::MarkKind::kMalformed, t, t, std::string(name(*line.fault))});
  }
}

void LiveTelemetry::update(double t, const RunStats& stats, const std::string& note,
                           bool now_or_never) {
  if (!now_or_never && t < next_update_) return;
  next_update_ = t + kUpdateSeconds;
  const std::vector<Gap>& gaps = stats.gaps();
  for (; gaps_marked_ < gaps.size(); gaps_marked_++) {
    const Gap& gap = gaps[gaps_marked_];
    feed_.mark({live::MarkKind::kGap, gap.start, gap.end,
                gap.cause == GapCause::kDeviceLost ? "device lost" : "no data"});
  }
  // The rate of the status line: lines over the last second, 0 once the line fell silent.
  const double silent_rate =
      !recent_.empty() && t - recent_.back().first >= kRateWindowSeconds ? 0.0 : last_rate_;
  live::Status status = {
      {"lines/s", live::fixed_text(silent_rate, 1)},
      {"expected lines/s", std::to_string(static_cast<int>(kExpectedLinesPerSecond))},
      {"lines", std::to_string(stats.lines())},
      {"values", std::to_string(stats.values())},
      {"last", stats.last() ? std::to_string(*stats.last()) : "-"},
      {"min", stats.min() ? std::to_string(*stats.min()) : "-"},
      {"max", stats.max() ? std::to_string(*stats.max()) : "-"},
      {"malformed", std::to_string(stats.malformed())},
      {"gaps", std::to_string(stats.gaps().size())},
      {"reconnects", std::to_string(stats.reconnects())},
      {"run time s", live::fixed_text(t, 1)},
      {"note", note.empty() ? "-" : note},
  };
  feed_.set_status(std::move(status));
}

void LiveTelemetry::finish(double t, const RunStats& stats, const std::string& ended_by) {
  update(t, stats, "ended by " + ended_by, true);
  server_.finish("the run ended by " + ended_by);
}

}  // namespace telemetry
