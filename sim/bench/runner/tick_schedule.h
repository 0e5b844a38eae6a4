// The bench's tick schedule: tick k falls due k SysTick periods after reset (the firmware
// programs 285,714 clocks of 57.142857 MHz, 4.999995 ms: 200 ticks a second). A time given in
// seconds, a run's length or an operator write's time, names a tick on this schedule, not on the
// chip's clock: start-up takes a different number of clocks on the host and in the emulator,
// every tick starts that much after its due time, and a time read off the clock would fall on
// different ticks in the two.
#pragma once

#include <cstdint>

namespace sim::bench {

// The tick rate start-up programs: what the bench assumes before the firmware has told it.
inline constexpr unsigned kTicksPerSecond = 200;

class TickSchedule {
 public:
  TickSchedule(uint64_t period_clocks, uint64_t clock_hz)
      : period_(period_clocks ? period_clocks : 1), clock_hz_(clock_hz) {}

  uint64_t period_clocks() const { return period_; }
  // The ticks due within `seconds` after reset: every tick k with k periods <= `seconds`.
  uint64_t ticks_within(double seconds) const;
  // The tick due nearest `seconds` after reset, tick 1 at the earliest (a time never names the
  // start-up).
  uint64_t tick_nearest(double seconds) const;
  // When tick `tick` is due, in seconds after reset.
  double due_s(uint64_t tick) const;

 private:
  uint64_t period_;
  uint64_t clock_hz_;
};

}  // namespace sim::bench
