// What a run has seen: values and their range, line ends, malformed lines by kind, gaps in the
// data and reconnects of the device. Fed by the reader, read by the status line and the summary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/telemetry/line_parser.h"

namespace telemetry {

enum class GapCause : uint8_t {
  kSilence,     // no bytes for more than three line periods
  kDeviceLost,  // the device went away (until its first bytes after coming back)
};

struct Gap {
  double start = 0;  // run seconds of the last bytes before the gap
  double end = 0;    // run seconds of the first bytes after it (or the end of the run)
  GapCause cause = GapCause::kSilence;
};

class RunStats {
 public:
  void add(const Line& line);
  void add_gap(const Gap& gap) { gaps_.push_back(gap); }
  void add_reconnect() { reconnects_++; }

  uint64_t lines() const { return values_ + malformed_; }
  uint64_t values() const { return values_; }
  uint64_t malformed() const { return malformed_; }
  std::optional<int32_t> last() const { return values_ ? std::optional(last_) : std::nullopt; }
  std::optional<int32_t> min() const { return values_ ? std::optional(min_) : std::nullopt; }
  std::optional<int32_t> max() const { return values_ ? std::optional(max_) : std::nullopt; }
  std::optional<double> mean() const;

  uint64_t line_ends(LineEnd end) const { return line_ends_[static_cast<size_t>(end)]; }
  uint64_t malformed(Malformed kind) const { return by_kind_[static_cast<size_t>(kind)]; }
  // Stream offset of the first malformed line of `kind`.
  std::optional<uint64_t> first_offset(Malformed kind) const;

  const std::vector<Gap>& gaps() const { return gaps_; }
  uint64_t gaps(GapCause cause) const;
  uint64_t reconnects() const { return reconnects_; }

 private:
  uint64_t values_ = 0;
  uint64_t malformed_ = 0;
  int32_t last_ = 0, min_ = 0, max_ = 0;
  long double sum_ = 0;  // exact for any number of 32-bit values a bench run can produce
  std::array<uint64_t, kLineEndKinds> line_ends_{};
  std::array<uint64_t, kMalformedKinds> by_kind_{};
  std::array<uint64_t, kMalformedKinds> first_offset_{};
  std::vector<Gap> gaps_;
  uint64_t reconnects_ = 0;
};

// Finds the gaps in a live stream from the times bytes arrive.
class GapTracker {
 public:
  // 200 lines a second: three line periods without a byte is a gap.
  static constexpr double kSilenceSeconds = 3.0 / 200.0;

  // Bytes arrived at run second `t`; returns the gap that they end, if any.
  std::optional<Gap> data(double t);
  // The device went away at `t`; the gap lasts until its first bytes after coming back.
  void lost(double t);
  // The run ends at `t`: a device still away, or a silence still going on, is a gap to the end.
  std::optional<Gap> end(double t);
  // Seconds since the last bytes (0 before any arrived).
  double silent_for(double t) const { return have_last_ ? t - last_ : 0.0; }

 private:
  bool have_last_ = false;
  double last_ = 0;
  bool lost_ = false;
  double lost_start_ = 0;
};

}  // namespace telemetry
