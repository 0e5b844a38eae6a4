// The core's exception registers outside SysTick: the NVIC (enable, pending, priority, software
// trigger), the SCB's system-handler priorities, fault enables and coprocessor access, and the
// identification registers a start-up may read.
//
// Priority bytes keep their upper three bits, as on this chip. Which exception is active is the
// processor's state, not a register the model can know; the runner (host or emulator) owns it.
#pragma once

#include <cstdint>

#include "sim/chip/register_write.h"

namespace sim::chip {

class ExceptionControl {
 public:
  static constexpr unsigned kLines = 139;  // interrupt lines 0..138
  static constexpr unsigned kWords = (kLines + 31) / 32;

  // Interrupt lines whose source is asserting, one bit per line.
  struct LineMask {
    uint32_t word[kWords] = {};
    bool test(unsigned line) const { return ((word[line / 32] >> (line % 32)) & 1u) != 0; }
    void set(unsigned line) { word[line / 32] |= 1u << (line % 32); }
  };

  ExceptionControl() = default;

  // `active`: the sources asserting now; they read as pending in ISPR/ICPR.
  uint32_t read(uint32_t offset, const LineMask& active) const;
  void write(uint32_t offset, RegisterWrite w);
  bool knows(uint32_t offset) const;

  bool enabled(unsigned line) const;
  bool software_pending(unsigned line) const;
  void set_pending(unsigned line);
  void clear_pending(unsigned line);
  // Exceptions 4..15 from the SCB, 16 and up from the NVIC; throws std::out_of_range otherwise.
  uint8_t priority(unsigned exception) const;
  uint32_t shcsr() const { return shcsr_; }
  uint32_t cpacr() const { return cpacr_; }

 private:
  uint32_t enable_[kWords] = {};
  uint32_t pending_[kWords] = {};
  uint8_t ipr_[kWords * 32] = {};
  uint32_t shpr_[3] = {};
  uint32_t shcsr_ = 0;
  uint32_t cpacr_ = 0;
};

}  // namespace sim::chip
