// Converts processor clocks into ticks of another clock (the SysTick alternate source, a UART's
// baud clock) without drift: the fraction of a tick left over is carried to the next call.
#pragma once

#include <cstdint>

namespace sim::chip {

class ClockRatio {
 public:
  // Every processor clock advances the other clock by ticks_per_clock_num / ticks_per_clock_den.
  void set(uint64_t ticks_per_clock_num, uint64_t ticks_per_clock_den) {
    if (ticks_per_clock_den == 0) ticks_per_clock_den = 1;
    if (num_ != ticks_per_clock_num || den_ != ticks_per_clock_den) {
      num_ = ticks_per_clock_num;
      den_ = ticks_per_clock_den;
      carry_ = 0;
    }
  }

  // Ticks that elapse in `clocks` processor clocks.
  uint64_t ticks(uint64_t clocks) {
    const unsigned __int128 scaled = carry_ + static_cast<unsigned __int128>(clocks) * num_;
    carry_ = static_cast<uint64_t>(scaled % den_);
    const unsigned __int128 total = scaled / den_;
    return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
  }

  // Processor clocks that `n` ticks take, rounded up, ignoring the carried fraction.
  uint64_t clocks_for(uint64_t n) const {
    if (num_ == 0) return UINT64_MAX;
    const unsigned __int128 clocks = (static_cast<unsigned __int128>(n) * den_ + num_ - 1) / num_;
    return clocks > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(clocks);
  }

  // Processor clocks until `n` more ticks have elapsed (n >= 1); UINT64_MAX if the other clock
  // does not run.
  uint64_t clocks_until(uint64_t n) const {
    if (num_ == 0) return UINT64_MAX;
    const unsigned __int128 needed = static_cast<unsigned __int128>(n) * den_ - carry_;
    const unsigned __int128 clocks = (needed + num_ - 1) / num_;
    return clocks > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(clocks);
  }

 private:
  uint64_t num_ = 1;
  uint64_t den_ = 1;
  uint64_t carry_ = 0;
};

}  // namespace sim::chip
