// The core's SysTick timer: a 24-bit down-counter that reloads after reaching 0, sets COUNT and
// pends its exception (with INTEN) on every 1-to-0 step. It counts the processor clock, or the
// internal oscillator divided by 4 when CLK_SRC is clear.
#pragma once

#include <array>
#include <cstdint>

#include "sim/chip/clock_ratio.h"
#include "sim/chip/register_write.h"

namespace sim::chip {

class SysTickTimer {
 public:
  // STCTRL, STRELOAD and STCURRENT, inside the core's system control space.
  static constexpr uint32_t kBase = 0xE000E010;
  static constexpr uint32_t kSpan = 0xC;
  static constexpr unsigned kRegisterCount = 3;
  static constexpr uint32_t kReloadOffset = 0x4;  // STRELOAD

  SysTickTimer();

  // Offsets from kBase.
  uint32_t read(uint32_t offset);  // reading CTRL clears COUNT
  void write(uint32_t offset, RegisterWrite w);
  void advance(uint64_t clocks, uint32_t system_clock_hz);

  // Processor clocks until the counter next steps from 1 to 0 (its exception pends there, with
  // INTEN, and COUNT is set); UINT64_MAX when it never will.
  uint64_t clocks_to_next_event(uint32_t system_clock_hz) const;

  bool pending() const { return pending_; }
  void clear_pending() { pending_ = false; }
  uint64_t wraps() const { return wraps_; }  // 1-to-0 steps since reset
  bool enabled() const;
  uint32_t reload() const;

 private:
  bool counts_processor_clock() const;
  uint64_t ticks_to_next_wrap() const;
  void count(uint64_t ticks);
  void wrap();

  // The registers in table order (see systick_timer.cpp); CTRL's COUNT bit is count_flag_.
  std::array<uint32_t, kRegisterCount> regs_;
  bool count_flag_ = false;
  bool pending_ = false;
  uint64_t wraps_ = 0;
  ClockRatio oscillator_;  // internal oscillator / 4 ticks per processor clock
};

}  // namespace sim::chip
