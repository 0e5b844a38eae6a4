// The core's SysTick timer: a 24-bit down-counter that reloads after reaching 0, sets COUNT and
// pends its exception (with INTEN) on every 1-to-0 step. It counts the processor clock, or the
// internal oscillator divided by 4 when CLK_SRC is clear.
#pragma once

#include <cstdint>

#include "sim/chip/clock_ratio.h"
#include "sim/chip/register_write.h"

namespace sim::chip {

class SysTickTimer {
 public:
  // Offsets inside the system control space (0xE000E000).
  static constexpr uint32_t kCtrl = 0x010;
  static constexpr uint32_t kReload = 0x014;
  static constexpr uint32_t kCurrent = 0x018;

  uint32_t read(uint32_t offset);  // reading CTRL clears COUNT
  void write(uint32_t offset, RegisterWrite w);
  void advance(uint64_t clocks, uint32_t system_clock_hz);

  // Processor clocks until the counter next steps from 1 to 0; UINT64_MAX when it never will.
  uint64_t clocks_to_next_wrap(uint32_t system_clock_hz) const;

  bool pending() const { return pending_; }
  void clear_pending() { pending_ = false; }
  uint64_t wraps() const { return wraps_; }  // 1-to-0 steps since reset
  bool enabled() const { return (ctrl_ & 1u) != 0; }
  uint32_t reload() const { return reload_; }

 private:
  bool counts_processor_clock() const { return (ctrl_ & 4u) != 0; }
  uint64_t ticks_to_next_wrap() const;
  void count(uint64_t ticks);
  void wrap();

  uint32_t ctrl_ = 0x4;  // ENABLE, INTEN, CLK_SRC; the chip resets CLK_SRC to the system clock
  uint32_t reload_ = 0;
  // The current value is undefined out of reset; the model starts it far from 0, so start-up
  // code that does not clear it (any write to STCURRENT) sees a first tick late, as on the chip.
  uint32_t current_ = 0x00C0FFEE;
  bool count_flag_ = false;
  bool pending_ = false;
  uint64_t wraps_ = 0;
  ClockRatio oscillator_;  // internal oscillator / 4 ticks per processor clock
};

}  // namespace sim::chip
