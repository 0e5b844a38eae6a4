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

// Round to nearest even and pack. \round: the bits below the kept ones (bit 31 = half);
// \lo, \hi: the significand (leading one at bit 20 of \hi); \se: sign (bit 11) and exponent
// field minus one (the leading one adds it back). Leaves the result in r0, r1.
.macro ROUND_AND_PACK round, lo, hi, se
  cmp     \round, #0x80000000
  it      eq
  lsrseq  \round, \lo, #1          // exactly half way: the last kept bit decides, to even
  adcs    r0, \lo, #0
  adc     r1, \hi, \se, lsl #20    // a carry out of the significand moves into the exponent
.endm

// The same for a high word \hi that holds sign and exponent already.
.macro ROUND_PACKED round, lo, hi
  cmp     \round, #0x80000000
  it      eq
  lsrseq  \round, \lo, #1
  adcs    r0, \lo, #0
  adc     r1, \hi, #0
.endm

// Aligns the smaller significand \yl, \yh right by r12 (0..31) places; the bits shifted out go
// to \round. \tmp is scratch; r12 is kept.
.macro ALIGN_NEAR yl, yh, round, tmp
  rsb     \tmp, r12, #32
  lsl     \round, \yl, \tmp        // a shift by 32 gives 0: nothing drops when r12 is 0
  lsr     \yl, \yl, r12
  lsl     \tmp, \yh, \tmp
  orr     \yl, \yl, \tmp
  lsr     \yh, \yh, r12
.endm

// The same for 32..63 places: \yh moves into the low word, the low word into \round, and what
// falls below \round is kept as a one in its bit 0. \tmp is scratch; r12 is kept.
.macro ALIGN_FAR yl, yh, round, tmp
  rsb     \tmp, r12, #64
  lsl     \round, \yl, \tmp        // bits that drop below the round word
  cmp     \round, #0
  lsl     \round, \yh, \tmp
  sub     \tmp, r12, #32
  lsr     \yl, \yl, \tmp
  orr     \round, \round, \yl
  it      ne
  orrne   \round, \round, #1
  lsr     \yl, \yh, \tmp
  mov     \yh, #0
.endm

// r4, r5 = the exponent fields of a and b; to \special when either is 0 or 0x7FF (a zero, a
// subnormal, an infinity or a NaN). Uses r12.
.macro EXPONENTS_OR special
  movw    r12, #0x7FF
  ands    r4, r12, r1, lsr #20
  it      ne
  andsne  r5, r12, r3, lsr #20
  itt     ne
  teqne   r4, r12
  teqne   r5, r12
  beq     \special
.endm

// The routines keep the return address in lr and save only the registers they need besides r0-r3
// and r12: a return through lr costs less than popping the pc.
.macro RETURN
  pop     {r4, r5}
  bx      lr
.endm

// x + y for exponent(x) >= exponent(y): r12 = the exponent difference, \se = x's exponent
// field, \t = y's, which is then free. Zeros, subnormals, infinities and NaNs go to .Ladd_special.
//
// Mostly x stays packed: y's significand, aligned to x's last place, is added to (or taken from)
// x's bit pattern as it is. While the sum stays in x's binade that is the whole operation, the
// exponent and sign being already in place; a carry into (or a borrow out of) the exponent field
// shows that the sum left the binade and needs one place of normalisation. Only a subtraction of
// operands whose exponents are equal or one apart, which may cancel to any size, is unpacked.
.macro ADD_ALIGNED xl, xh, yl, yh, se, t
  cbz     \t, .Lspecial\@          // y is zero or subnormal
  subw    \t, \se, #0x7FF
  cbz     \t, .Lspecial\@          // x is infinite or NaN
  teq     \xh, \yh
  bmi     .Lsubtract\@
  ubfx    \yh, \yh, #0, #20
  orr     \yh, \yh, #0x100000
  cmp     r12, #32
  bhs     .Ladd_far\@
  ALIGN_NEAR \yl, \yh, \t, \se
.Lsum\@:
  adds    \xl, \xl, \yl
  adc     \yh, \xh, \yh            // the sum's high word
  eor     \yl, \yh, \xh
  cmp     \yl, #0x100000
  bhs     .Lcarry\@                // the exponent field moved: the sum reached the next binade
.Lround_packed\@:
  ROUND_PACKED \t, \xl, \yh
  RETURN
.Lspecial\@:
  b       .Ladd_special

.Ladd_far\@:
  cmp     r12, #64
  bhs     .Lreturn_x\@             // y is below a quarter of x's last place: x is the result
  ALIGN_FAR \yl, \yh, \t, \se
  b       .Lsum\@

.Lcarry\@:
  cmp     r12, #0
  beq     .Ladd_same_exponent\@
  // The significand reached 2^53: the fraction field one place right (the exponent has its
  // carry already), the dropped bit into the round word, which keeps a dropped one.
  and     r12, \t, #1
  lsl     \yl, \yh, #12
  lsrs    \yl, \yl, #13            // carry: the fraction's last bit, which moves to the low word
  rrxs    \xl, \xl
  rrx     \t, \t
  orr     \t, \t, r12
  lsr     \yh, \yh, #20
  orr     \yh, \yl, \yh, lsl #20
  lsl     r12, \yh, #1
  cmn     r12, #0x200000           // carry: the exponent field reached 0x7FF
  bcc     .Lround_packed\@
  and     r1, \yh, #0x80000000     // overflow: infinity of x's sign
  orr     r1, r1, #0x7F000000
  orr     r1, r1, #0x00F00000
  mov     r0, #0
  RETURN

.Ladd_same_exponent\@:
  // Equal exponents: the sum of the significands is in [2^53, 2^54), one place right of which
  // is the result, in the next binade. \xl holds the low words' sum already; the high word's
  // sum less x's sign and exponent, plus the leading one the packed x lacked, is the high word
  // of the significands' sum.
  lsr     \se, \xh, #20            // sign and exponent (one more, less the leading one)
  sub     \yh, \yh, \se, lsl #20
  add     \yh, \yh, #0x100000
  lsrs    \yh, \yh, #1
  rrxs    \xl, \xl
  rrx     \t, \se                  // the dropped bit at bit 31; the bits below it are not read
  and     \t, \t, #0x80000000
  add     r12, \se, #2
  lsls    r12, r12, #21            // the exponent field reaches 0x7FF: overflow
  beq     .Loverflow\@
  ROUND_AND_PACK \t, \xl, \yh, \se
  RETURN
.Loverflow\@:
  lsl     r1, \se, #20
  and     r1, r1, #0x80000000
  orr     r1, r1, #0x7F000000
  orr     r1, r1, #0x00F00000
  mov     r0, #0
  RETURN

.Lreturn_x\@:
  .ifnc \xl, r0
  mov     r0, \xl
  mov     r1, \xh
  .endif
  RETURN

.Lsubtract\@:
  cmp     r12, #1
  bls     .Lsubtract_near\@
  // Two or more places apart: the difference loses at most one place.
  ubfx    \yh, \yh, #0, #20
  orr     \yh, \yh, #0x100000
  cmp     r12, #32
  bhs     .Lsubtract_far\@
  ALIGN_NEAR \yl, \yh, \t, \se
.Ldifference\@:
  rsbs    \t, \t, #0
  sbcs    \xl, \xl, \yl
  sbc     \yh, \xh, \yh            // the difference's high word
  eor     \yl, \yh, \xh
  cmp     \yl, #0x100000
  blo     .Lround_packed\@
  // A borrow out of the fraction: the exponent is one less, and the significand, whose bit 51
  // is set, moves one place left to put the leading one back in its place.
  adds    \t, \t, \t
  adcs    \xl, \xl, \xl
  lsl     \yl, \yh, #13
  lsr     \yl, \yl, #12
  adc     \yl, \yl, #0
  lsr     \yh, \yh, #20
  orr     \yh, \yl, \yh, lsl #20
  b       .Lround_packed\@

.Lsubtract_far\@:
  cmp     r12, #64
  bhs     .Lreturn_x\@
  ALIGN_FAR \yl, \yh, \t, \se
  b       .Ldifference\@

.Lsubtract_near\@:
  // Exponents equal or one apart: the difference may cancel down to any size. Small exponents
  // could then underflow, which the portable routine handles.
  cmp     \se, #55
  blo     .Ladd_portable
  lsr     \se, \xh, #20            // sign and exponent...
  sub     \se, \se, #1             // ...minus the leading one's contribution
  ubfx    \xh, \xh, #0, #20
  orr     \xh, \xh, #0x100000
  ubfx    \yh, \yh, #0, #20
  orr     \yh, \yh, #0x100000
  mov     \t, #0
  cmp     r12, #0
  beq     .Lnear_aligned\@
  lsl     \t, \yl, #31             // one place apart: y one place right
  lsrs    \yh, \yh, #1
  rrx     \yl, \yl
.Lnear_aligned\@:
  rsbs    \t, \t, #0
  sbcs    \xl, \xl, \yl
  sbc     \xh, \xh, \yh
  cmp     \xh, #0x100000           // signed: a negative difference (equal exponents) goes on
  bge     .Lround\@
  cmp     \xh, #0x80000
  blt     .Lcancelled\@
  adds    \t, \t, \t               // the leading one fell one place
  adcs    \xl, \xl, \xl
  adc     \xh, \xh, \xh
  sub     \se, \se, #1
.Lround\@:
  ROUND_AND_PACK \t, \xl, \xh, \se
  RETURN

.Lcancelled\@:
  // Exponents equal or one apart. \t holds at most one bit (bit 31), so every shift below is
  // exact and nothing is left to round unless the difference is negative first.
  cmp     \xh, #0
  bge     .Lpositive\@
  // Equal exponents and |y| > |x|: negate, and the sign is y's.
  rsbs    \xl, \xl, #0
  sbc     \xh, \xh, \xh, lsl #1
  eor     \se, \se, #0x800
  cmp     \xh, #0x100000
  bhs     .Lround\@
.Lpositive\@:
  orrs    \yl, \xh, \xl
  orrs    \yl, \yl, \t
  beq     .Lzero\@
  cmp     \xh, #0
  beq     .Lhigh_word_zero\@
  clz     \yl, \xh
  sub     \yl, \yl, #11              // places to the left that bring the leading one to bit 20
  rsb     r12, \yl, #32
  lsl     \xh, \xh, \yl
  lsr     \yh, \xl, r12
  orr     \xh, \xh, \yh
  lsl     \xl, \xl, \yl
  lsr     \yh, \t, r12
  orr     \xl, \xl, \yh
  mov     \t, #0
  sub     \se, \se, \yl
  b       .Lround\@
.Lhigh_word_zero\@:
  clz     \yl, \xl                  // 32 when only the round word is left
  subs    \yl, \yl, #11
  bpl     .Lshift_past_word\@
  neg     \yl, \yl                   // the shift is 32 - \yl places
  lsr     \xh, \xl, \yl
  rsb     r12, \yl, #32
  lsl     \xl, \xl, r12
  lsr     \yh, \t, \yl
  orr     \xl, \xl, \yh
  mov     \t, #0
  sub     \se, \se, r12
  b       .Lround\@
.Lshift_past_word\@:
  // The shift is 32 + \yl places.
  lsl     \xh, \xl, \yl
  rsb     r12, \yl, #32
  lsr     \yh, \t, r12
  orr     \xh, \xh, \yh
  lsl     \xl, \t, \yl
  mov     \t, #0
  add     r12, \yl, #32
  sub     \se, \se, r12
  b       .Lround\@
.Lzero\@:
  mov     r0, #0                   // x - x is +0
  mov     r1, #0
  RETURN
.endm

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
  ADD_ALIGNED r0, r1, r2, r3, r4, r5
.Ladd_b_larger:
  neg     r12, r12
  ADD_ALIGNED r2, r3, r0, r1, r5, r4
.Ladd_special:
  // A zero operand is common: sums of products start from +0.0, and the covariance and the
  // estimate hold zeros. 0 + y is y and x + 0 is x for any finite non-zero y or x, exactly;
  // two zeros give -0 only when both are -0.
  orrs    r12, r0, r1, lsl #1
  beq     .Ladd_a_zero
  orrs    r12, r2, r3, lsl #1
  bne     .Ladd_portable
  lsl     r12, r1, #1              // b is zero: a is the sum unless it is infinite or NaN
  cmn     r12, #0x200000
  bcs     .Ladd_portable
  RETURN
.Ladd_a_zero:
  orrs    r12, r2, r3, lsl #1
  beq     .Ladd_both_zero
  lsl     r12, r3, #1
  cmn     r12, #0x200000           // carry: b is infinite or NaN
  bcs     .Ladd_portable
  mov     r0, r2
  mov     r1, r3
  RETURN
.Ladd_both_zero:
  and     r1, r1, r3               // r0 is 0 already; the sign only when both are negative
  RETURN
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
  EXPONENTS_OR .Lmul_special
  // Exponent field minus one when the product's leading one is at the upper of its two
  // places; outside a safe range (underflow, or near overflow) the portable routine decides.
  add     r4, r4, r5
  subw    r4, r4, #1023
  sub     r5, r4, #1
  cmp     r5, #0x7E0
  bhs     .Lmul_portable
  teq     r1, r3
  it      mi
  addmi   r4, r4, #0x800           // the sign, at bit 11
  // a's significand moved up to bit 63 of r1:r0, b's with its leading one at bit 20.
  lsl     r1, r1, #11
  orr     r1, r1, r0, lsr #21
  orr     r1, r1, #0x80000000
  lsl     r0, r0, #11
  ubfx    r3, r3, #0, #20
  orr     r3, r3, #0x100000
  // The 117-bit product in r2:r5:r12 and a low word that only matters as sticky: the carry
  // flag keeps whether it is non-zero (the multiplies leave the flags alone).
  umull   r5, r12, r0, r2
  cmp     r5, #1
  mov     r5, #0
  umlal   r12, r5, r1, r2
  mov     r2, #0
  umlal   r12, r2, r0, r3
  umaal   r5, r2, r1, r3
  it      cs
  orrcs   r12, r12, #1
  cmp     r2, #0x100000            // the leading one at bit 20 or 19 of r2
  bhs     .Lmul_round
  adds    r12, r12, r12
  adcs    r5, r5, r5
  adc     r2, r2, r2
  sub     r4, r4, #1
.Lmul_round:
  ROUND_AND_PACK r12, r5, r2, r4
  RETURN
.Lmul_special:
  // A zero times a finite value is a zero with the sign of the product.
  eor     r12, r1, r3
  and     r12, r12, #0x80000000
  orrs    r4, r0, r1, lsl #1
  beq     .Lmul_a_zero
  orrs    r4, r2, r3, lsl #1
  bne     .Lmul_portable
  lsl     r4, r1, #1               // b is zero: is a finite?
  b       .Lmul_finite
.Lmul_a_zero:
  lsl     r4, r3, #1
.Lmul_finite:
  cmn     r4, #0x200000            // carry: infinity or NaN
  bcs     .Lmul_portable
  mov     r0, #0
  mov     r1, r12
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
  .section .text.__aeabi_ddiv, "ax", %progbits
  .balign 4
  .global __aeabi_ddiv
  .type   __aeabi_ddiv, %function
  .thumb_func
__aeabi_ddiv:
  push    {r4, r5, r6, r7}
  EXPONENTS_OR .Ldiv_special
  sub     r4, r4, r5
  addw    r4, r4, #1022            // exponent field minus one, for x >= y
  sub     r5, r4, #1
  cmp     r5, #0x7E0
  bhs     .Ldiv_portable
  teq     r1, r3
  it      mi
  addmi   r4, r4, #0x800
  ubfx    r1, r1, #0, #20
  orr     r1, r1, #0x100000
  ubfx    r3, r3, #0, #20
  orr     r3, r3, #0x100000
  cmp     r0, r2
  sbcs    r5, r1, r3
  bcs     1f
  adds    r0, r0, r0               // x < y: x doubled, one less in the exponent
  adc     r1, r1, r1
  sub     r4, r4, #1
1:
  // yt = the top 32 bits of y; s0 = (2^32 - 1) / (yt / 2^15 + 1), about 2^47 / yt, from below.
  lsl     r5, r3, #11
  orr     r5, r5, r2, lsr #21
  lsr     r6, r5, #15
  add     r6, r6, #1
  mov     r7, #-1
  udiv    r6, r7, r6
  // Newton: s1 = s0 * (2^48 - yt * s0) / 2^31, about 2^63 / yt; minus 2 it is below 2^84 / y.
  umull   r7, r12, r5, r6
  rsbs    r7, r7, #0
  mov     r5, #0x10000             // yt is not needed again
  sbc     r12, r5, r12
  umull   r7, r5, r6, r7
  mla     r5, r6, r12, r5
  lsl     r6, r5, #1
  orr     r6, r6, r7, lsr #31
  sub     r6, r6, #2               // r6 = R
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
