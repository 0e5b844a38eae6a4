// Double comparisons and integer conversions for the Cortex-M4 under the soft-float calling
// convention (a double in r0 low word, r1 high word; a second one in r2, r3), under their ARM
// run-time ABI names.
//
// Comparisons return 1 or 0. A NaN on either side makes every comparison false except
// __aeabi_dcmpun, which says exactly that; -0 equals +0.
//
// Conversions to integers truncate toward zero. Outside the integer's range they saturate, as
// the FPU's own conversion does: to INT32_MIN or INT32_MAX, to 0 or UINT32_MAX; a NaN gives 0.
// The firmware converts only values it has limited to the range first.

  .syntax unified
  .cpu cortex-m4
  .thumb

// ---- comparisons ------------------------------------------------------------------------------
// Each entry puts in r12 the set of outcomes for which it returns 1 (bit 0 less, bit 1 equal,
// bit 2 greater, bit 3 unordered); the shared part finds the outcome.
  .section .text.__aeabi_dcmp, "ax", %progbits
  .balign 4

.macro COMPARE name, outcomes
  .global \name
  .type   \name, %function
  .thumb_func
\name:
  mov     r12, #\outcomes
  b       .Lcompare
  .size   \name, . - \name
.endm

  COMPARE __aeabi_dcmpeq, 0b0010
  COMPARE __aeabi_dcmple, 0b0011
  COMPARE __aeabi_dcmpge, 0b0110
  COMPARE __aeabi_dcmpgt, 0b0100
  COMPARE __aeabi_dcmpun, 0b1000

  .global __aeabi_dcmplt
  .type   __aeabi_dcmplt, %function
  .thumb_func
__aeabi_dcmplt:
  mov     r12, #0b0001
.Lcompare:
  push    {r4, lr}
  lsl     r4, r1, #1
  cmn     r4, #0x200000            // carry: a's exponent is all ones (infinity or NaN)
  bcs     .La_all_ones
.La_is_a_number:
  lsl     r4, r3, #1
  cmn     r4, #0x200000
  bcs     .Lb_all_ones
.Lordered:
  orr     r4, r1, r3
  lsls    r4, r4, #1
  orrs    r4, r4, r0
  orrs    r4, r4, r2
  beq     .Lequal                  // +0 and -0 in any combination
  teq     r1, r3
  bmi     .Lsigns_differ
  // Same sign: the bit patterns order like the magnitudes.
  cmp     r1, r3
  it      eq
  cmpeq   r0, r2
  beq     .Lequal
  ite     hi
  movhi   r4, #2
  movls   r4, #0
  cmp     r1, #0
  it      mi
  rsbmi   r4, r4, #2               // both negative: the larger magnitude is the smaller value
.Loutcome:
  lsr     r0, r12, r4
  and     r0, r0, #1
  pop     {r4, pc}
.Lsigns_differ:
  cmp     r1, #0
  ite     mi
  movmi   r4, #0                   // a negative, b positive
  movpl   r4, #2
  b       .Loutcome
.Lequal:
  mov     r4, #1
  b       .Loutcome
.La_all_ones:
  orrs    r4, r0, r4, lsl #11      // a NaN has fraction bits
  beq     .La_is_a_number
  mov     r4, #3
  b       .Loutcome
.Lb_all_ones:
  orrs    r4, r2, r4, lsl #11
  beq     .Lordered
  mov     r4, #3
  b       .Loutcome
  .size   __aeabi_dcmplt, . - __aeabi_dcmplt

// ---- __aeabi_i2d, __aeabi_ui2d: exact, every 32-bit integer is a double ----------------------
  .section .text.__aeabi_i2d, "ax", %progbits
  .balign 4
  .global __aeabi_i2d
  .type   __aeabi_i2d, %function
  .thumb_func
__aeabi_i2d:
  ands    r3, r0, #0x80000000
  it      mi
  negmi   r0, r0                   // INT32_MIN stays 0x80000000, which is 2^31 unsigned
  b       .Lfrom_magnitude
  .size   __aeabi_i2d, . - __aeabi_i2d

  .global __aeabi_ui2d
  .type   __aeabi_ui2d, %function
  .thumb_func
__aeabi_ui2d:
  mov     r3, #0
.Lfrom_magnitude:                  // r0 the magnitude, r3 the sign bit
  cbz     r0, .Lzero_double
  clz     r2, r0
  lsl     r0, r0, r2               // the leading one at bit 31
  lsr     r1, r0, #11
  lsl     r0, r0, #21
  movw    r12, #1053               // exponent field 1023 + 31 - r2, minus the leading one
  sub     r2, r12, r2
  add     r1, r1, r2, lsl #20
  orr     r1, r1, r3
  bx      lr
.Lzero_double:
  mov     r1, #0
  bx      lr
  .size   __aeabi_ui2d, . - __aeabi_ui2d

// ---- __aeabi_d2uiz, __aeabi_d2iz --------------------------------------------------------------
// The top 32 bits of the significand, leading one at bit 31, moved right by 31 - k for a value
// in [2^k, 2^(k+1)).
  .section .text.__aeabi_d2uiz, "ax", %progbits
  .balign 4
  .global __aeabi_d2uiz
  .type   __aeabi_d2uiz, %function
  .thumb_func
__aeabi_d2uiz:
  asrs    r2, r1, #20              // sign and exponent field: negative for a negative value
  bmi     .Lzero_integer           // at most -0 (or a NaN with its sign set)
  subw    r3, r2, #1023            // k
  cmp     r3, #32
  bhs     .Lunsigned_out_of_range
  rsb     r2, r3, #31
  lsl     r1, r1, #11
  orr     r1, r1, r0, lsr #21
  orr     r1, r1, #0x80000000
  lsr     r0, r1, r2
  bx      lr
.Lunsigned_out_of_range:
  itt     lt                       // k < 0: below 1
  movlt   r0, #0
  bxlt    lr
  mov     r2, #-1
.Lsaturate:                        // r2 the saturated value; a NaN gives 0 instead
  lsl     r1, r1, #1
  cmn     r1, #0x200000
  bcc     1f                       // not infinity or NaN
  orrs    r1, r0, r1, lsl #11
  bne     .Lzero_integer
1:
  mov     r0, r2
  bx      lr
.Lzero_integer:
  mov     r0, #0
  bx      lr
  .size   __aeabi_d2uiz, . - __aeabi_d2uiz

  .global __aeabi_d2iz
  .type   __aeabi_d2iz, %function
  .thumb_func
__aeabi_d2iz:
  ubfx    r2, r1, #20, #11
  subw    r2, r2, #1023
  cmp     r2, #0
  blt     .Lzero_integer
  cmp     r2, #31
  bge     .Lsigned_too_large
  asr     r3, r1, #31              // all ones when negative
  lsl     r1, r1, #11
  orr     r1, r1, r0, lsr #21
  orr     r1, r1, #0x80000000
  rsb     r2, r2, #31
  lsr     r0, r1, r2
  eor     r0, r0, r3               // negate when negative: (m ^ -1) - (-1)
  sub     r0, r0, r3
  bx      lr
.Lsigned_too_large:
  mvn     r2, #0x80000000          // INT32_MAX...
  cmp     r1, #0
  it      lt
  movlt   r2, #0x80000000          // ...or INT32_MIN, which -2^31 itself is
  b       .Lsaturate
  .size   __aeabi_d2iz, . - __aeabi_d2iz
