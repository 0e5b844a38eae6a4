#include "tools/telemetry/run_stats.h"

#include <algorithm>

namespace telemetry {

void RunStats::add(const Line& line) {
  if (line.fault) {
    const size_t kind = static_cast<size_t>(*line.fault);
    if (by_kind_[kind] == 0) first_offset_[kind] = line.offset;
    by_kind_[kind]++;
    malformed_++;
    return;
  }
  if (values_ == 0) {
    min_ = max_ = line.value;
  } else {
    min_ = std::min(min_, line.value);
    max_ = std::max(max_, line.value);
  }
  last_ = line.value;
  sum_ += line.value;
  values_++;
  line_ends_[static_cast<size_t>(line.end)]++;
}

std::optional<double> RunStats::mean() const {
  if (values_ == 0) return std::nullopt;
  return static_cast<double>(sum_ / static_cast<long double>(values_));
}

std::optional<uint64_t> RunStats::first_offset(Malformed kind) const {
  const size_t n = static_cast<size_t>(kind);
  if (by_kind_[n] == 0) return std::nullopt;
  return first_offset_[n];
}

uint64_t RunStats::gaps(GapCause cause) const {
  return static_cast<uint64_t>(std::count_if(gaps_.begin(), gaps_.end(),
                                             [&](const Gap& gap) { return gap.cause == cause; }));
}

std::optional<Gap> GapTracker::data(double t) {
  std::optional<Gap> gap;
  if (lost_) {
    gap = Gap{lost_start_, t, GapCause::kDeviceLost};
    lost_ = false;
  } else if (have_last_ && t - last_ > kSilenceSeconds) {
    gap = Gap{last_, t, GapCause::kSilence};
  }
  have_last_ = true;
  last_ = t;
  return gap;
}

void GapTracker::lost(double t) {
  if (lost_) return;
  lost_ = true;
  lost_start_ = have_last_ ? last_ : t;
}

std::optional<Gap> GapTracker::end(double t) {
  if (lost_) {
    lost_ = false;
    return Gap{lost_start_, t, GapCause::kDeviceLost};
  }
  if (have_last_ && t - last_ > kSilenceSeconds) return Gap{last_, t, GapCause::kSilence};
  return std::nullopt;
}

}  // namespace telemetry
