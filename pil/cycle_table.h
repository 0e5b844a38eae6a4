// Estimated Cortex-M4 cycle costs by instruction class: the one place the harness's timing model
// lives.
//
// The class costs are those of the processor's instruction timing table (Cortex-M4 technical
// reference manual, "Processor instructions" timing): most data processing 1; single loads and
// stores 2; load/store multiple and push/pop 1 + N registers; LDRD/STRD 1 + 2; MUL, MLA and the
// 64-bit multiplies and multiply-accumulates 1 (the M4's single-cycle MAC); SDIV/UDIV 2..12, taken
// at their worst case; branches 1 + P when taken, P being the pipeline refill. Single-precision
// FPU: add/sub/mul/convert/compare 1, multiply-accumulate 3, divide and square root 14, VLDR/VSTR
// 2, VLDM/VSTM/VPUSH/VPOP 1 + N words. Exception entry takes 12 cycles, exception return 10 and a
// tail-chained entry 6.
//
// What the table does not model, and why the result is an estimate: flash wait states and the
// prefetch buffer, the pipelining of neighbouring loads and stores (which can save a cycle each),
// early branch speculation (which can make P as low as 1), divide early termination and
// LDM/STM of registers that include the PC for their data.
#pragma once

#include <cstdint>

namespace pil::cycles {

inline constexpr unsigned kAlu = 1;
inline constexpr unsigned kMultiply = 1;
inline constexpr unsigned kLongMultiply = 1;
inline constexpr unsigned kDivide = 12;
inline constexpr unsigned kLoadStore = 2;
inline constexpr unsigned kLoadStorePair = 3;
inline constexpr unsigned kMultipleBase = 1;  // + 1 per register
inline constexpr unsigned kBranch = 1;        // + P when taken
inline constexpr unsigned kTableBranch = 2;   // + P
inline constexpr unsigned kIfThen = 1;
inline constexpr unsigned kSystem = 1;  // CPS, MRS, MSR, barriers, hints
inline constexpr unsigned kFpAlu = 1;
inline constexpr unsigned kFpMultiplyAccumulate = 3;
inline constexpr unsigned kFpDivideSqrt = 14;
inline constexpr unsigned kFpLoadStore = 2;
inline constexpr unsigned kFpMultipleBase = 1;  // + 1 per word

// Pipeline refill after a taken branch: 2, and 3 when the target is a 32-bit instruction that
// is not word aligned (it needs two fetches).
inline constexpr unsigned kRefill = 2;
inline constexpr unsigned kRefillUnalignedWide = 3;

inline constexpr unsigned kExceptionEntry = 12;
inline constexpr unsigned kExceptionReturn = 10;
inline constexpr unsigned kTailChain = 6;

}  // namespace pil::cycles
