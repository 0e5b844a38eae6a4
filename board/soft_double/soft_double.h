// IEEE 754 binary64 arithmetic on bit patterns, in portable integer C++: round to nearest, ties to
// even; gradual underflow; signed zeros, infinities and NaNs as the standard says (a NaN result
// is the default quiet NaN 0x7FF8000000000000 unless an operand was a NaN, whose payload is kept,
// quietened). No flags, no traps, no other rounding modes: the firmware uses none.
//
// On the chip these are the complete routines behind the arithmetic helpers of aeabi_double.S:
// the assembly handles the common case (normal operands, normal result) itself and hands every
// other case to these, with the same arguments. Under the soft-float calling convention a
// uint64_t travels in the same registers as a double (low word in r0/r2, high word in r1/r3), so
// the hand-over is a plain branch. On the PC the same code is checked against the PC's own
// hardware doubles.
//
// The functions use integer arithmetic only (no double, no 64-bit division): on the chip nothing
// in here may call back into a double helper or into the toolchain's run-time library.
#pragma once

#include <cstdint>

extern "C" {

uint64_t soft_double_add(uint64_t a, uint64_t b);
uint64_t soft_double_mul(uint64_t a, uint64_t b);
uint64_t soft_double_div(uint64_t a, uint64_t b);
}
