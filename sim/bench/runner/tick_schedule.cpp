#include "sim/bench/runner/tick_schedule.h"

#include <cmath>

namespace sim::bench {
namespace {

// Whole periods in `clocks` and the clocks left over, exact for any clock count below 2^53 (a
// run is at most an hour, 2.1e11 clocks); a negative or non-finite count is no period at all.
struct Periods {
  uint64_t whole;
  double rest;
};

Periods Split(double clocks, uint64_t period) {
  if (!(clocks > 0.0) || !std::isfinite(clocks)) return {0, 0.0};
  const double p = static_cast<double>(period);
  auto whole = static_cast<uint64_t>(std::floor(clocks / p));
  // The quotient is rounded; the products below are exact, so they settle the boundary.
  while (static_cast<double>(whole) * p > clocks) whole--;
  while (static_cast<double>(whole + 1) * p <= clocks) whole++;
  return {whole, clocks - static_cast<double>(whole) * p};
}

}  // namespace

uint64_t TickSchedule::ticks_within(double seconds) const {
  return Split(seconds * static_cast<double>(clock_hz_), period_).whole;
}

uint64_t TickSchedule::tick_nearest(double seconds) const {
  const Periods p = Split(seconds * static_cast<double>(clock_hz_), period_);
  const uint64_t nearest = p.whole + (2.0 * p.rest >= static_cast<double>(period_) ? 1 : 0);
  return nearest ? nearest : 1;
}

double TickSchedule::due_s(uint64_t tick) const {
  return static_cast<double>(tick) * static_cast<double>(period_) / static_cast<double>(clock_hz_);
}

}  // namespace sim::bench
