// Estimated Cortex-M4 cycle costs on the TM4C123 at 57.14 MHz: the one place the harness's
// timing model lives.
//
// Instruction classes, from the processor's instruction timing table (Cortex-M4 technical
// reference manual, "Processor instructions" timing): most data processing 1; single loads 2;
// single stores with an immediate offset 1 (the write buffer takes them), with a register offset
// 2; load/store multiple and push/pop 1 + N registers; LDRD/STRD 1 + 2; MUL, MLA and the 64-bit
// multiplies and multiply-accumulates 1 (the M4's single-cycle MAC); SDIV/UDIV 2..12 by early
// termination (below); IT 1; branches 1 + P when taken. Single-precision FPU:
// add/sub/mul/convert/compare 1, multiply-accumulate 3, divide and square root 14, VLDR/VSTR 2,
// VLDM/VSTM/VPUSH/VPOP 1 + N words. Exception entry takes 12 cycles, exception return 10 and a
// tail-chained entry 6.
//
// What the emulator adds to the class cost as it runs (cycle_model.h):
// - P, the pipeline refill of a taken branch: 1 when the target comes from the instruction or a
//   register (B, BL, B<cond>, CBZ/CBNZ, BX, BLX, MOV/ADD pc), +1 when the target is a 32-bit
//   instruction that is not word aligned (the core fetches words: it needs two fetches before it
//   can decode); 3 when the target is loaded (POP {..pc}, LDM with the PC, LDR pc, TBB/TBH), as
//   the technical reference manual gives for LDR pc ("two cycles for the load, three for the
//   pipeline reload").
// - Load/store pipelining: a single LDR/STR directly after a single LDR costs 1, unless its
//   address registers need what the load wrote. Nothing pipelines after a store
//   (thumb_decode.h, Pipelines_After).
// - Address dependency: a single LDR/STR whose base or offset register the data-processing
//   instruction directly before it wrote costs 1 more: the address generation waits for the
//   result (thumb_decode.h, Address_Waits_For).
// - Divide early termination: the manual gives 2..12 cycles, fewer the more leading zeros the
//   dividend has beyond the divisor's (magnitudes for SDIV). The model counts the quotient's
//   significant bits, n = clz(divisor) - clz(dividend) + 1 (0 when the divisor is larger or 0),
//   and charges 2 + ceil(10 n / 32): 2 for a quotient of 0, 12 for a full 32-bit one
//   (Divide_Cycles).
// - IT folding: an IT reached straight after a 16-bit instruction folds onto it and costs 0.
// - IT slots whose condition fails: 1 cycle each (the core issues them as no-ops; the engine
//   runs no hook for them, so the emulator finds them from the block's addresses).
// - Flash (flash_prefetch.h): the flash is single-cycle up to 40 MHz; at 57.14 MHz it is read
//   at half the system clock, 64 bits (two words, one line) per read, through a prefetch
//   buffer. Straight-line code sees no wait state. A fetch redirected by a taken branch or an
//   exception to a line that is not in the buffer (the last two lines fetched) waits 1 cycle; a
//   literal load from flash waits 1.
//
// Two uncertainties have stated bounds, which the cycle report gives as the worst tick's range
// (low-high): the model charges the low end, and counts what the high end would add.
// - BX/BLX to a register target: P is 1..3 (the target is known only once the register is read;
//   early branch speculation may or may not hide it). Charged 1; up to 2 more.
// - A literal load from flash: the flash runs at half the core clock and the load can collide
//   with an instruction fetch: 1..2 wait states. Charged 1; up to 1 more.
//
// What else remains uncertain, and why the result is an estimate: the buffer's exact behaviour
// (line size 8 bytes assumed; whether a line prefetched ahead is kept; a 32-bit target straddling
// into an unbuffered line; data reads from flash through a register, not modelled); the exact
// early-termination steps of the divider (the formula above is the manual's range laid linearly
// over the quotient's length); LDM/STM of registers that include the PC for their data; the
// write buffer; unaligned accesses; a taken branch to the very next instruction, which the
// emulator cannot tell from straight-line flow (no refill charged). A board measurement (DWT CYCCNT read at the SysTick
// handler's entry and exit) is what would calibrate it.
#pragma once

#include <bit>
#include <cstdint>

namespace pil::cycles {

inline constexpr unsigned kAlu = 1;
inline constexpr unsigned kMultiply = 1;
inline constexpr unsigned kLongMultiply = 1;
inline constexpr unsigned kDivideFastest = 2;
inline constexpr unsigned kDivideWorst = 12;
inline constexpr unsigned kLoadStore = 2;
inline constexpr unsigned kStore = 1;  // immediate offset
inline constexpr unsigned kLoadStorePipelined = 1;
inline constexpr unsigned kLoadStorePair = 3;
inline constexpr unsigned kAddressDependency = 1;  // on top of the access
inline constexpr unsigned kMultipleBase = 1;       // + 1 per register
inline constexpr unsigned kBranch = 1;             // + P when taken
inline constexpr unsigned kTableBranch = 2;        // + P
inline constexpr unsigned kIfThen = 1;             // 0 when folded
inline constexpr unsigned kSkippedItSlot = 1;
inline constexpr unsigned kSystem = 1;  // CPS, MRS, MSR, barriers, hints
inline constexpr unsigned kFpAlu = 1;
inline constexpr unsigned kFpMultiplyAccumulate = 3;
inline constexpr unsigned kFpDivideSqrt = 14;
inline constexpr unsigned kFpLoadStore = 2;
inline constexpr unsigned kFpMultipleBase = 1;  // + 1 per word

// P, the pipeline refill after a taken branch.
inline constexpr unsigned kRefill = 1;
inline constexpr unsigned kRefillAfterLoad = 3;
inline constexpr unsigned kUnalignedWideTarget = 1;  // on top of P

// Flash wait states at 57.14 MHz through the prefetch buffer.
inline constexpr unsigned kFlashLineBytes = 8;
inline constexpr unsigned kFlashLineMiss = 1;
inline constexpr unsigned kFlashLiteral = 1;

// The high ends of the two bounded uncertainties, as cycles on top of what the model charges.
inline constexpr unsigned kRegisterTargetRefillMore = 2;  // P up to 3
inline constexpr unsigned kFlashLiteralMore = 1;          // up to 2 wait states

inline constexpr unsigned kExceptionEntry = 12;
inline constexpr unsigned kExceptionReturn = 10;
inline constexpr unsigned kTailChain = 6;

// UDIV/SDIV on these operands: 2 + ceil(10 n / 32) for a quotient of n significant bits.
constexpr unsigned Divide_Cycles(uint32_t dividend, uint32_t divisor, bool is_signed) {
  if (is_signed) {
    // Magnitudes; INT32_MIN's is 2^31, as an unsigned value.
    if (static_cast<int32_t>(dividend) < 0) dividend = 0u - dividend;
    if (static_cast<int32_t>(divisor) < 0) divisor = 0u - divisor;
  }
  if (divisor == 0 || divisor > dividend) return kDivideFastest;
  const unsigned bits =
      static_cast<unsigned>(std::countl_zero(divisor) - std::countl_zero(dividend)) + 1;
  return kDivideFastest + (10 * bits + 31) / 32;
}

}  // namespace pil::cycles
