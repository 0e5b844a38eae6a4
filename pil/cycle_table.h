// Estimated Cortex-M4 cycle costs on the TM4C123 at 57.14 MHz: the one place the harness's
// timing model lives.
//
// Instruction classes, from the processor's instruction timing table (Cortex-M4 technical
// reference manual, "Processor instructions" timing): most data processing 1; single loads and
// stores 2; load/store multiple and push/pop 1 + N registers; LDRD/STRD 1 + 2; MUL, MLA and the
// 64-bit multiplies and multiply-accumulates 1 (the M4's single-cycle MAC); SDIV/UDIV 2..12,
// taken at their worst case; IT 1; branches 1 + P when taken. Single-precision FPU:
// add/sub/mul/convert/compare 1, multiply-accumulate 3, divide and square root 14, VLDR/VSTR 2,
// VLDM/VSTM/VPUSH/VPOP 1 + N words. Exception entry takes 12 cycles, exception return 10 and a
// tail-chained entry 6.
//
// What the emulator adds to the class cost as it runs (emulator.cpp):
// - P, the pipeline refill of a taken branch: 1 when the target comes from the instruction or a
//   register (B, BL, B<cond>, CBZ/CBNZ, BX, BLX, MOV/ADD pc), +1 when the target is a 32-bit
//   instruction that is not word aligned (the core fetches words: it needs two fetches before it
//   can decode); 3 when the target is loaded (POP {..pc}, LDM with the PC, LDR pc, TBB/TBH), as
//   the technical reference manual gives for LDR pc ("two cycles for the load, three for the
//   pipeline reload").
// - Load/store pipelining: a single LDR/STR directly after another single LDR/STR costs 1, not
//   2, unless its address registers need what the first one loaded, or the first one is a store
//   with a register offset (thumb_decode.h, Pipelines_After).
// - IT folding: an IT reached straight after a 16-bit instruction folds onto it and costs 0.
// - IT slots whose condition fails: 1 cycle each (the core issues them as no-ops; the engine
//   runs no hook for them, so the emulator finds them from the block's addresses).
// - Flash (flash_prefetch.h): the flash is single-cycle up to 40 MHz; at 57.14 MHz it is read
//   at half the system clock, 64 bits (two words, one line) per read, through a prefetch
//   buffer. Straight-line code sees no wait state. A fetch redirected by a taken branch or an
//   exception to a line that is not in the buffer (the last two lines fetched) waits 1 cycle; a
//   literal load from flash waits 1.
//
// What remains uncertain, and why the result is an estimate: the buffer's exact behaviour (line
// size 8 bytes assumed; whether a line prefetched ahead is kept; a 32-bit target straddling into
// an unbuffered line; literal loads that collide with an instruction fetch can wait 2, not 1;
// data reads from flash through a register, not modelled); early branch speculation, which can
// also cost P = 2 for register targets; divide early termination (taken at the worst case);
// LDM/STM of registers that include the PC for their data; the write buffer; unaligned
// accesses; a taken branch to the very next instruction, which the emulator cannot tell from
// straight-line flow (no refill charged). A board measurement (DWT CYCCNT read at the SysTick
// handler's entry and exit) is what would calibrate it.
#pragma once

#include <cstdint>

namespace pil::cycles {

inline constexpr unsigned kAlu = 1;
inline constexpr unsigned kMultiply = 1;
inline constexpr unsigned kLongMultiply = 1;
inline constexpr unsigned kDivide = 12;
inline constexpr unsigned kLoadStore = 2;
inline constexpr unsigned kLoadStorePipelined = 1;
inline constexpr unsigned kLoadStorePair = 3;
inline constexpr unsigned kMultipleBase = 1;  // + 1 per register
inline constexpr unsigned kBranch = 1;        // + P when taken
inline constexpr unsigned kTableBranch = 2;   // + P
inline constexpr unsigned kIfThen = 1;        // 0 when folded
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

inline constexpr unsigned kExceptionEntry = 12;
inline constexpr unsigned kExceptionReturn = 10;
inline constexpr unsigned kTailChain = 6;

}  // namespace pil::cycles
