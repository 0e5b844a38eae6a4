// Double-precision addition, subtraction, multiplication and division for the Cortex-M4 under
// the soft-float calling convention: a in r0 (low word) and r1 (high word), b in r2 and r3, the
// result in r0 and r1. These are the run-time helpers the compiler calls for `+ - * /` on
// doubles, under their ARM run-time ABI names.
//
// Each routine handles the common cases here: both operands normal and a result that is normal
// or overflows, and a zero with a finite operand. Everything else (subnormals, infinities, NaNs,
// results that may underflow) goes, with the operands as they came, to the portable routines of
// soft_double.cpp, which handle every case. Results are rounded to nearest, ties to even, exactly as IEEE 754 says.
//
// Significands are held with the leading one at bit 20 of the high word (the position it has in
// the format), so that packing is one add of the exponent field. The bits below the 53 that are
// kept travel in a third word whose bit 31 is worth half a unit in the last place; a shift that
// drops bits below that word ORs a one into its bit 0, so rounding always knows whether the
// exact result lies above a halfway point, on it, or below it.

  .syntax unified
  .cpu cortex-m4
  .thumb

#include "board/tm4c123/soft_double/double_macros.inc"

// ---- __aeabi_drsub (b - a), __aeabi_dsub (a - b), __aeabi_dadd (a + b) -------------------------
  .section .text.__aeabi_dadd, "ax", %progbits
  .balign 4
  .global __aeabi_drsub
  .type   __aeabi_drsub, %function
  .thumb_func
__aeabi_drsub:
  eor     r1, r1, #0x80000000
  b       __aeabi_dadd

  .global __aeabi_dsub
  .type   __aeabi_dsub, %function
  .thumb_func
__aeabi_dsub:
  eor     r3, r3, #0x80000000      // a - b is a + (-b), exactly, zeros included

  .global __aeabi_dadd
  .type   __aeabi_dadd, %function
  .thumb_func
__aeabi_dadd:
  push    {r4, r5}
  ubfx    r4, r1, #20, #11
  ubfx    r5, r3, #20, #11
  subs    r12, r4, r5
  blt     .Ladd_b_larger
  ADD_ALIGNED r0, r1, r2, r3, r4, r5, near_entry=.Ladd_near
.Ladd_b_larger:
  neg     r12, r12
  ADD_ALIGNED r2, r3, r0, r1, r5, r4, near=.Ladd_near_swap
.Ladd_near_swap:
  // b - a with b's exponent one above a's: the near subtraction above, on b as x in r0, r1 and
  // a's significand as y in r2, r3 (the sum is the same either way round).
  cmp     r5, #55
  blo     .Ladd_portable
  mov     r4, r0
  mov     r0, r2
  mov     r2, r4
  mov     r4, r1
  mov     r1, r3
  ubfx    r3, r4, #0, #20
  orr     r3, r3, #0x100000
  b       .Ladd_near
.Ladd_special:
  // A zero operand is common: sums of products start from +0.0, and the covariance and the
  // estimate hold zeros.
  ADD_ZERO .Ladd_portable, RETURN
.Ladd_portable:
  pop     {r4, r5}
  b       soft_double_add
  .size   __aeabi_drsub, . - __aeabi_drsub
  .size   __aeabi_dsub, . - __aeabi_dsub
  .size   __aeabi_dadd, . - __aeabi_dadd

// ---- __aeabi_dmul (a * b) ---------------------------------------------------------------------
  .section .text.__aeabi_dmul, "ax", %progbits
  .balign 4
  .global __aeabi_dmul
  .type   __aeabi_dmul, %function
  .thumb_func
__aeabi_dmul:
  push    {r4, r5}
  MUL_NORMAL r0, r1, r2, r3, r4, r5, r12, .Lmul_special, .Lmul_portable
  RETURN
.Lmul_special:
  MUL_ZERO r0, r1, r2, r3, r12, r4, .Lmul_portable
  RETURN
.Lmul_portable:
  pop     {r4, r5}
  b       soft_double_mul
  .size   __aeabi_dmul, . - __aeabi_dmul

// ---- __aeabi_ddiv (a / b) ---------------------------------------------------------------------
// The quotient of the significands x / y (x brought into [y, 2y)) to 55 bits: a 32-bit
// reciprocal of y (a 17-bit hardware division, then one Newton step), kept below 2^84 / y so
// that every estimate is low; two partial quotients from it; then the exact remainder, which
// corrects the last few units and gives the sticky bit.
//
// y is prepared first (DIV_PREPARE), then x is divided by it from soft_double_div_prepared on.
// That entry is the matrix code's element-wise division's (divide_elements.S): with y prepared
// once and the state below pushed as this routine pushes it, it divides one x at a time and
// returns as this routine does, the portable routine included.
  .section .text.__aeabi_ddiv, "ax", %progbits
  .balign 4
  .global __aeabi_ddiv
  .type   __aeabi_ddiv, %function
  .thumb_func
__aeabi_ddiv:
  push    {r4, r5, r6, r7}
  EXPONENT_OR .Ldiv_special, r3, r5, r12  // y is zero, subnormal, infinite or NaN
  DIV_PREPARE

// x in r0, r1 divided by the prepared y: r2 its low word, r3 its significand's high word (the
// leading one at bit 20), r5 its exponent field, r6 the reciprocal, r7 its high word as it came;
// {r4, r5, r6, r7} pushed, lr the return.
  .global soft_double_div_prepared
  .type   soft_double_div_prepared, %function
  .thumb_func
soft_double_div_prepared:
  EXPONENT_OR .Ldiv_x_special, r1, r4, r12  // x is zero, subnormal, infinite or NaN
  sub     r4, r4, r5
  addw    r4, r4, #1022            // exponent field minus one, for x >= y
  sub     r12, r4, #1
  cmp     r12, #0x7E0
  bhs     .Ldiv_x_portable
  teq     r1, r7
  it      mi
  addmi   r4, r4, #0x800
  ubfx    r1, r1, #0, #20
  orr     r1, r1, #0x100000
  cmp     r0, r2
  sbcs    r12, r1, r3
  bcs     1f
  adds    r0, r0, r0               // x < y: x doubled, one less in the exponent
  adc     r1, r1, r1
  sub     r4, r4, #1
1:
  // q1 = (x / 2^22) * R / 2^32, about x * 2^30 / y, and rem1 = x * 2^30 - q1 * y (>= 0, < 2^57).
  lsl     r5, r1, #10
  orr     r5, r5, r0, lsr #22
  umull   r7, r5, r5, r6
  umull   r7, r12, r5, r2
  mla     r12, r5, r3, r12
  lsl     r1, r1, #30              // x's high word is not needed again
  orr     r1, r1, r0, lsr #2
  rsbs    r7, r7, r0, lsl #30
  sbc     r12, r1, r12
  // q2 = (rem1 / 2^25) * R / 2^35, about rem1 * 2^24 / y; q = q1 * 2^24 + q2 in r12:r5.
  lsl     r1, r12, #7
  orr     r1, r1, r7, lsr #25
  umull   r7, r1, r1, r6
  lsr     r1, r1, #3
  lsr     r12, r5, #8
  adds    r5, r1, r5, lsl #24
  adc     r12, r12, #0
  // rem = x * 2^54 - q * y, exactly (it is small, so its low 64 bits are all of it).
  umull   r6, r7, r5, r2
  mla     r7, r5, r3, r7
  mla     r7, r12, r2, r7
  rsbs    r6, r6, #0
  lsl     r1, r0, #22
  sbc     r7, r1, r7
2:
  cmp     r6, r2                   // q is low by the number of y's left in rem
  sbcs    r1, r7, r3
  bcc     3f
  subs    r6, r6, r2
  sbc     r7, r7, r3
  adds    r5, r5, #1
  adc     r12, r12, #0
  b       2b
3:
  // q in [2^54, 2^55): 53 bits, a half bit, and a sticky bit with the remainder.
  orrs    r6, r6, r7
  it      ne
  orrne   r5, r5, #1
  lsl     r6, r5, #30
  lsr     r0, r5, #2
  orr     r0, r0, r12, lsl #30
  lsr     r1, r12, #2
  ROUND_AND_PACK r6, r0, r1, r4
  pop     {r4, r5, r6, r7}
  bx      lr
.Ldiv_x_special:
  mov     r3, r7                   // y as it came
  b       .Ldiv_special
.Ldiv_x_portable:
  mov     r3, r7
  b       .Ldiv_portable
.Ldiv_special:
  // 0 / y for a finite non-zero y is a zero with the sign of the quotient (the gain vector's
  // entries start from zero).
  orrs    r12, r0, r1, lsl #1
  bne     .Ldiv_portable
  orrs    r12, r2, r3, lsl #1
  beq     .Ldiv_portable
  lsl     r12, r3, #1
  cmn     r12, #0x200000           // carry: y is infinite or NaN
  bcs     .Ldiv_portable
  eor     r1, r1, r3
  and     r1, r1, #0x80000000
  pop     {r4, r5, r6, r7}
  bx      lr
.Ldiv_portable:
  pop     {r4, r5, r6, r7}
  b       soft_double_div
  .size   __aeabi_ddiv, . - __aeabi_ddiv
