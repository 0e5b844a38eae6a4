// Just enough decoding of Thumb-2 instructions for the harness's bookkeeping: the size, the
// estimated cycle cost (cycle_table.h), whether the instruction can change the flow (and the
// pipeline refill a taken one costs), the interrupt mask, the idle loop `b .`, the length of an
// IT block, and for single loads and stores the registers that decide whether a neighbouring
// access pipelines with it. The emulator executes the instructions; this only classifies them.
#pragma once

#include <cstdint>

namespace pil {

inline constexpr uint8_t kNoRegister = 0xFF;

// Single loads and stores (LDR, STR and their byte, halfword and signed forms; not LDRD/STRD,
// LDM/STM or loads into the PC), the accesses that pipeline with a neighbour.
enum class Access : uint8_t { None, Load, Store, StoreRegisterOffset };

struct InstructionInfo {
  uint8_t size = 2;             // bytes
  uint8_t cycles = 1;           // without the refill of a taken branch
  bool may_branch = false;      // can write the PC; a taken one costs the refill on top
  uint8_t refill = 0;           // P of a taken branch (cycle_table.h)
  bool branch_to_self = false;  // `b .` in its 16- or 32-bit form
  bool writes_primask = false;  // CPSIE/CPSID or MSR: the interrupt mask may change
  uint8_t it_length = 0;        // an IT instruction: how many instructions its block holds
  bool literal = false;         // reads a literal pool, [pc, #imm]: flash when the code is there
  Access access = Access::None;
  uint8_t loaded = kNoRegister;  // the register a single load writes
  uint8_t base = kNoRegister;    // the registers a single access computes its address from
  uint8_t offset = kNoRegister;
};

// A halfword starting a 32-bit instruction.
constexpr bool Is_Wide_Thumb(uint16_t first) {
  return (first & 0xE000) == 0xE000 && (first & 0x1800) != 0;
}

// `second` is ignored for 16-bit instructions.
InstructionInfo Decode_Thumb(uint16_t first, uint16_t second);

// A single load or store directly after another one pipelines with it and costs a cycle less,
// unless its address needs what the first one loads, or the first is a store with a register
// offset, after which nothing pipelines.
constexpr bool Pipelines_After(Access first, uint8_t first_loaded, const InstructionInfo& second) {
  if (first == Access::None || first == Access::StoreRegisterOffset) return false;
  if (second.access == Access::None) return false;
  return first_loaded == kNoRegister ||
         (first_loaded != second.base && first_loaded != second.offset);
}
constexpr bool Pipelines_After(const InstructionInfo& first, const InstructionInfo& second) {
  return Pipelines_After(first.access, first.loaded, second);
}

}  // namespace pil
