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

#include "board/soft_double/double_macros.inc"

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
  ADD_ALIGNED r0, r1, r2, r3, r4, r5, near_one_entry=.Ladd_near_one
  .balign 4                        // behind a return: the 32-bit branch target word aligned
.Ladd_b_larger:
  neg     r12, r12
  ADD_ALIGNED r2, r3, r0, r1, r5, r4, near=.Ladd_near_swap
.Ladd_near_swap:
  // b - a with b's exponent one above a's: the near subtraction above, on b as x in r0, r1 and
  // a's significand as y in r2, r3 (the sum is the same either way round), both unpacked here.
  cmp     r5, #55
  blo     .Ladd_portable
  lsrs    r4, r3, #20              // b's sign and exponent, less one
  subs    r4, r4, #1
  mov     r12, r0
  mov     r0, r2
  mov     r2, r12
  ubfx    r12, r1, #0, #20
  ubfx    r1, r3, #0, #20
  orr     r1, r1, #0x100000
  orr     r3, r12, #0x100000
  b       .Ladd_near_one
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
  // The common screen, in five instructions: both exponent fields in 0x200..0x5FF (their bits 10
  // and 9 differ), so both factors are normal and the product cannot underflow. Factors outside
  // it, zeros first, take the full screen below.
  eor     r4, r1, r1, lsl #1
  eor     r5, r3, r3, lsl #1
  ands    r4, r4, r5               // 16-bit: the normalisation's branch target stays word aligned
  tst     r4, #0x40000000
  beq     .Lmul_screen
.Lmul_normal:
  // ea + eb - 1023 (bits 0-10 of r4, the sign above them): from 0x7E1 up the product comes near
  // overflow, and the portable routine decides.
  MUL_SIGN_EXPONENT r1, r3, r4
  lsl     r12, r4, #21
  cmn     r12, #0x03E00000         // carry: ea + eb - 1023 is 0x7E1 or more
  bcs     .Lmul_portable
  MUL_FACTORS r0, r1, r2, r3, r4, r5, r12
  ROUND_AND_PACK r12, r5, r2, r4
  RETURN
.Lmul_screen:
  // A zero times a finite value first (the covariance and the estimate hold zeros); then
  // subnormals, infinities and NaNs, and two normal factors whose product may underflow
  // (ea + eb - 1023 below 1) or come near overflow, to the portable routine; the rest, normal
  // factors outside the common screen, back to the common path.
  MUL_ZERO r0, r1, r2, r3, r12, r4, .Lmul_portable, .Lmul_full_screen
  RETURN
.Lmul_full_screen:
  EXPONENTS_OR .Lmul_portable, r1, r3, r4, r5, r12
  add     r5, r4, r5
  subw    r5, r5, #1024
  cmp     r5, #0x7E0
  blo     .Lmul_normal
.Lmul_portable:
  pop     {r4, r5}
  b       soft_double_mul
  .size   __aeabi_dmul, . - __aeabi_dmul

// ---- __aeabi_ddiv (a / b) ---------------------------------------------------------------------
// The quotient of the significands X / Y (both in [2^52, 2^53)) to 60 bits from a 32-bit
// reciprocal R of Y (DIV_PREPARE; at most 5 below 2^84 / Y, never above it), so that every
// estimate is low:
//   q1 = (X / 2^21) * R / 2^32, about X * 2^31 / Y and less than 7 below it;
//   rem1 = X * 2^31 - q1 * Y, exact, in [0, 2^56): computed as X * 2^39 - q1 * Y8 modulo 2^64,
//   whose high word is rem1 / 2^24 and needs no more of X than its low word;
//   q2 = (rem1 / 2^24) * R / 2^32, about rem1 * 2^28 / Y and less than 6 below it (less than
//   1 + 2^52 / Y + (2^84 / Y - R) * rem1 / 2^56, at most 5.57 over every Y);
//   q = q1 * 2^28 + q2, about X * 2^59 / Y: 53 bits and 7 more when x >= y (q >= 2^59), 53 and 6
//   when x < y.
// The bits below the 53 decide the rounding, unless they lie within 6 units of q2 below the
// half way point: there the exact value may lie on either side of it, and the sign of the exact
// remainder X * 2^53 - (2k + 1) * Y (k the 53 bits; X * 2^54 when x < y) decides, about one
// quotient in twenty when x >= y and one in ten when x < y. The quotient of two normal
// operands never lies on a half way point, so no tie needs breaking.
//
// y is prepared first (DIV_PREPARE), then x is divided by it from soft_double_div_prepared on.
// The matrix code's element-wise division (divide_elements.S) runs a copy of this fast path in its
// loop and enters here for the rest, with y prepared once and the state pushed as this routine
// pushes it: soft_double_div_rare for the rare x (divided, and returned, as this routine does,
// the portable routine included), soft_double_div_near_half for the band's remainder.
  .section .text.__aeabi_ddiv, "ax", %progbits
  .balign 8                        // the branch targets' place in the 8-byte flash lines is fixed
  .global __aeabi_ddiv
  .type   __aeabi_ddiv, %function
  .thumb_func
__aeabi_ddiv:
  push    {r4, r5, r6, r7}
  EXPONENT_OR .Ldiv_special, r3, r5, r12  // y is zero, subnormal, infinite or NaN
  DIV_PREPARE

// x in r0, r1 divided by the prepared y: r2, r7 its Y8, r3 its high word as it came, r5 its
// exponent field minus 1022, r6 the reciprocal; {r4, r5, r6, r7} pushed, lr the return.
  .global soft_double_div_prepared
  .type   soft_double_div_prepared, %function
  .thumb_func
soft_double_div_prepared:
  EXPONENT_OR .Ldiv_x_special, r1, r4, r12  // x is zero, subnormal, infinite or NaN
  subs    r4, r4, r5               // the quotient's exponent field minus 1 for x >= y
  sub     r12, r4, #1
  rsbs    r12, r12, #0x7F0         // carry: 1..2033, a normal finite quotient
  bcc     .Ldiv_x_special
  eors    r3, r1                   // minus: the quotient is negative (y's high word is done)
  it      mi
  addmi   r4, r4, #0x800
  lsl     r12, r1, #12
  orr     r12, r12, r0, lsr #20
  rrx     r12, r12                 // X / 2^21, the carry its leading one
  umull   r1, r12, r12, r6         // r12 = q1
  umull   r1, r3, r12, r2
  mla     r3, r12, r7, r3
  rsbs    r1, r1, #0
  lsl     r5, r0, #7               // X * 2^39 modulo 2^64, its high word (its low one is 0)
  sbc     r3, r5, r3               // rem1 / 2^24
  umull   r1, r3, r3, r6           // r3 = q2
  cmn     r12, r3, lsr #28         // plus: q < 2^59, x < y
  bpl     .Ldiv_below
  // x >= y: k = q / 2^7, 53 bits, and the 7 bits below it at the top of r6. r0, r1 = k packed,
  // rounded up unless those bits lie below the band where the estimate cannot tell (the 6 units
  // of q2 just under the half way point).
  lsrs    r0, r3, #7
  lsl     r6, r3, #25
  subs    r6, r6, #0x74000000      // carry: at or above the band, rounded up
  adcs    r0, r0, r12, lsl #21
  lsr     r1, r12, #11
  adc     r1, r1, r4, lsl #20
  cmp     r6, #0x0C000000
  bls     .Ldiv_near_half
.Ldiv_return:
  pop     {r4, r5, r6, r7}
  bx      lr
.Ldiv_below:
  // x < y: the same with k = q / 2^6 and one less in the exponent.
  subs    r4, r4, #1
  lsrs    r0, r3, #6
  lsls    r6, r3, #26
  subs    r6, r6, #0x68000000
  adcs    r0, r0, r12, lsl #22
  lsr     r1, r12, #10
  adc     r1, r1, r4, lsl #20
  cmp     r6, #0x18000000
  bls     1f
  pop     {r4, r5, r6, r7}
  bx      lr
// The band's exact remainder, also entered by divide_elements.S with {r4, r5, r6, r7} pushed:
// r0, r1 = k + 1 as above, r12 = q1, r3 = q2, r5 = X * 2^39 modulo 2^64, its high word; r2, r7
// Y8. soft_double_div_near_half_below is the entry for x < y.
  .global soft_double_div_near_half_below
  .type   soft_double_div_near_half_below, %function
  .thumb_func
soft_double_div_near_half_below:
1:
  lsl     r12, r12, #1             // q and X doubled: the half way point as x >= y has it
  lsls    r3, r3, #1
  lsls    r5, r5, #1
  .global soft_double_div_near_half
  .type   soft_double_div_near_half, %function
  .thumb_func
soft_double_div_near_half:
.Ldiv_near_half:
  // r0, r1 = k + 1. D = X * 2^53 - (2k + 1) * Y, exactly: |D| < 2^53, so D * 2^8 = X * 2^61 -
  // (2k + 1) * Y8 modulo 2^64; its sign decides between k and k + 1. It is never 0: the odd
  // part of X would then be (2k + 1) times that of Y, 54 bits or more.
  lsrs    r6, r3, #6
  orr     r6, r6, #1
  adds    r6, r6, r12, lsl #22     // 2k + 1 = q1 * 2^22 + (q2 / 2^6, its last bit set)
  lsr     r3, r12, #10
  adc     r3, r3, #0
  umull   r4, r12, r6, r2
  mla     r12, r6, r7, r12
  mla     r12, r3, r2, r12
  lsls    r5, r5, #22
  rsbs    r4, r4, #0
  sbcs    r12, r5, r12             // D * 2^8, its high word
  bpl     .Ldiv_return             // above the half way point: k + 1
  subs    r0, r0, #1               // below it: k
  sbc     r1, r1, #0
  b       .Ldiv_return
// The rare x's way, also entered by divide_elements.S with {r4, r5, r6, r7} pushed: x as it came
// in r0, r1, y's Y8 in r2, r7 and its high word as it came in r3.
  .global soft_double_div_rare
  .type   soft_double_div_rare, %function
  .thumb_func
soft_double_div_rare:
.Ldiv_x_special:
  lsrs    r2, r2, #8               // y as it came
  orr     r2, r2, r7, lsl #24
.Ldiv_special:
  // 0 / y for a finite non-zero y is a zero with the sign of the quotient (the gain vector's
  // entries start from zero); everything else, a normal x included (a quotient that is not
  // normal), goes to the portable routine.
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
