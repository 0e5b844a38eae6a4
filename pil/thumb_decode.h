// Just enough decoding of Thumb-2 instructions for the harness's bookkeeping: the size, the
// estimated cycle cost (cycle_table.h), whether the instruction can change the flow or the
// interrupt mask, the idle loop `b .`, and the length of an IT block. The emulator executes the
// instructions; this only classifies them.
#pragma once

#include <cstdint>

namespace pil {

struct InstructionInfo {
  uint8_t size = 2;             // bytes
  uint8_t cycles = 1;           // without the refill of a taken branch
  bool may_branch = false;      // can write the PC; a taken one costs the refill on top
  bool branch_to_self = false;  // `b .` in its 16- or 32-bit form
  bool writes_primask = false;  // CPSIE/CPSID or MSR: the interrupt mask may change
  uint8_t it_length = 0;        // an IT instruction: how many instructions its block holds
};

// A halfword starting a 32-bit instruction.
constexpr bool Is_Wide_Thumb(uint16_t first) {
  return (first & 0xE000) == 0xE000 && (first & 0x1800) != 0;
}

// `second` is ignored for 16-bit instructions.
InstructionInfo Decode_Thumb(uint16_t first, uint16_t second);

}  // namespace pil
