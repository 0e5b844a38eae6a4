// Where the SysTick handler's estimated cycles go, function by function: the self cost of each
// function of the image (its own instructions, not those of what it calls), for the worst tick
// and over all ticks, with how often each was entered.
//
// The functions are the image's FUNC symbols. A symbol of size 0 reaches to the next one;
// symbols that cover the same bytes share a row ("__aeabi_ddiv = __divdf3"), and where one
// symbol lies inside another the inner one owns its bytes (__aeabi_dsub's first instruction falls
// through into __aeabi_dadd, whose row then holds the subtraction's work too). Code no symbol
// covers is "(no function)".
//
// The emulator attributes by address through an index of flash halfwords built once, so the
// per-instruction cost is one lookup. A taken branch's refill and wait states belong to the
// branching instruction; a skipped IT slot to the function holding the block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pil/elf_image.h"

namespace pil {

struct FunctionCost {
  std::string name;    // demangled, without the parameter list
  uint64_t calls = 0;  // entries at its first instruction by a branch from another function
  uint64_t instructions = 0;
  uint64_t cycles = 0;  // estimated, self cost
};

class TickProfile {
 public:
  // Functions in flash below `flash_end`.
  TickProfile(const ElfImage& image, uint32_t flash_end);

  // ---- for the emulator, per instruction
  unsigned row_at(uint32_t address) const {
    return address / 2 < index_.size() ? index_[address / 2] : 0;
  }
  bool starts_row(unsigned row, uint32_t address) const { return starts_[row] == address; }
  void charge(unsigned row, uint64_t instructions, uint64_t cycles) {
    current_[row].instructions += instructions;
    current_[row].cycles += cycles;
  }
  void enter(unsigned row) { current_[row].calls++; }
  // A tick ended after `cycles` (its handler's cycles, as TickStats counts them).
  void end_tick(uint64_t cycles);
  // Statistics restart.
  void clear();

  // ---- results, one row per function, in address order; row 0 is "(no function)"
  const std::vector<FunctionCost>& total() const { return total_; }
  const std::vector<FunctionCost>& worst() const { return worst_; }
  uint64_t ticks() const { return ticks_; }
  uint64_t worst_cycles() const { return worst_cycles_; }

 private:
  std::vector<uint16_t> index_;  // row by flash halfword
  std::vector<uint32_t> starts_;
  std::vector<FunctionCost> current_, total_, worst_;
  uint64_t ticks_ = 0, worst_cycles_ = 0;
};

}  // namespace pil
