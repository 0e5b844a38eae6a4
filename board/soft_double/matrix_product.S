// The matrix code's multiply-add kernel on the chip (matrix/matrix_product.h):
//
//   void Matrix_Product(double sum, const double (*x)[6], const double (*y)[6], double (*z)[6],
//                       uint32_t m, uint32_t p, uint32_t q)
//
// z[r][c] = sum + x[r][0] * y[0][c] + ... + x[r][p-1] * y[p-1][c], row by row, each product
// rounded to a double and then each sum, in that order, the first entry's sum starting from
// `sum` and every other one from +0.0: exactly what __aeabi_dmul and __aeabi_dadd give one term
// at a time, since the common cases run their very code (double_macros.inc) and every other case
// calls them. What goes is the call boundary: one call, one save of the registers for the whole
// product, the loops in registers and on the stack, and no moving of the operands into r0-r3 for
// each term.
//
// Registers in the loop over an entry's terms: the running sum in r0, r1, packed; x's element in
// r6, r7 and y's in r8, r9 (the product's operands); r10, r11 walk x's row and y's column, lr
// counts the terms left. The product is not packed: its rounded significand stays in r2, r3 and
// its sign and exponent in r5 (MUL_UNPACKED), so that the addition, which takes the smaller
// operand apart anyway, has it at hand. When the product's exponent is the larger, the product is
// packed and added in a second, smaller copy of the addition as __aeabi_dadd's larger operand
// (no equal exponents, no overflow: the screen keeps products below 2^964), which hands its near
// subtractions to the first copy's; a zero sum there (the first term of an entry) takes the
// product as it is. The factors' screen is narrower than __aeabi_dmul's and shorter: both
// exponent fields in 0x200..0x5FF. Zero factors, common in the covariance and the estimate, end
// the term in a few instructions; a product of one term from +0.0 has a loop of its own
// (.Lone_term). Whatever the fast paths leave (subnormal, infinite or NaN operands, factors
// outside the screen, products that come near overflow, differences that may underflow,
// operands 32 or more places apart) goes to __aeabi_dmul and __aeabi_dadd themselves, the
// product packed again. The rows and columns left, and where they are, live in the frame.

  .syntax unified
  .cpu cortex-m4
  .thumb

#include "board/soft_double/double_macros.inc"

// Rounds the product's significand \hi:\lo (bits below in \round) to nearest even, unpacked.
.macro ROUND_UNPACKED round, lo, hi, out_lo, out_hi
  cmp     \round, #0x80000000
  it      eq
  lsrseq  \round, \lo, #1
  adcs    \out_lo, \lo, #0
  adc     \out_hi, \hi, #0
.endm

// The end of a term: on to the next one, or the entry is complete. Where the term ended on a
// less common path, a branch to one copy of it keeps the code small.
.macro NEXT_TERM
  subs    lr, lr, #1
  bne     .Lterm
  b       .Lstore
.endm
.macro NEXT_TERM_SHARED
  b       .Lnext
.endm

// The frame below the saved registers, and the arguments above them.
  .equ X_ROW, 0                    // x's row of the entry
  .equ Y_COLUMN, 4                 // y's column of the entry
  .equ Z_ENTRY, 8
  .equ COLUMNS_LEFT, 12
  .equ ROWS_LEFT, 16
  .equ Y_FIRST, 20                 // y's column 0
  .equ Z_ROW, 24
  .equ FRAME, 28                   // with the 36 bytes saved, the stack stays 8-byte aligned
  .equ ARG_Z, FRAME + 36
  .equ ARG_M, ARG_Z + 4
  .equ ARG_P, ARG_Z + 8
  .equ ARG_Q, ARG_Z + 12

  .section .text.Matrix_Product, "ax", %progbits
  .balign 4
  .global Matrix_Product
  .type   Matrix_Product, %function
  .thumb_func
Matrix_Product:
  push    {r4, r5, r6, r7, r8, r9, r10, r11, lr}
  sub     sp, sp, #FRAME
  ldr     r4, [sp, #ARG_M]
  ldr     r5, [sp, #ARG_Q]
  cmp     r4, #0
  it      ne
  cmpne   r5, #0
  beq     .Lout                    // no rows or no columns: nothing to write
  str     r4, [sp, #ROWS_LEFT]
  str     r2, [sp, #X_ROW]
  str     r3, [sp, #Y_FIRST]
  ldr     r6, [sp, #ARG_Z]
  str     r6, [sp, #Z_ROW]
  ldr     r6, [sp, #ARG_P]
  cmp     r6, #1
  bhi     .Lrow
  bcc     .Lno_terms               // no terms
  orrs    r12, r0, r1
  beq     .Lone_term               // one term from +0.0: an outer product
  .balign 4                        // with it, the term's first instruction is word aligned
.Lrow:
  ldr     r11, [sp, #Y_FIRST]
  ldr     r5, [sp, #Z_ROW]
  ldr     r6, [sp, #ARG_Q]
  str     r5, [sp, #Z_ENTRY]
  str     r6, [sp, #COLUMNS_LEFT]
.Lentry:
  // r11 is y's column of the entry.
  str     r11, [sp, #Y_COLUMN]
  ldr     r10, [sp, #X_ROW]
  ldr     lr, [sp, #ARG_P]
  .balign 4                        // the term's first instruction is 32-bit and a branch target
.Lterm:
  // Word loads, which pipeline one after the other, cost a cycle less than two LDRDs.
  ldr     r7, [r10, #4]
  ldr     r6, [r10], #8
  ldr     r9, [r11, #4]
  ldr     r8, [r11], #48           // down y's column
  // The screen: both exponent fields in 0x200..0x5FF (their bits 10 and 9 differ), so both
  // factors are normal and the product can neither underflow nor be infinite. Everything else,
  // zeros first, goes the longer way.
  eor     r5, r7, r7, lsl #1
  eor     r2, r9, r9, lsl #1
  ands    r5, r5, r2               // 16-bit: the multiply's end stays word aligned
  tst     r5, #0x40000000
  beq     .Lmul_zero
  // The product, unpacked: its significand in r8:r2 and the bits below in r3, its sign at bit 11
  // of r5 and its exponent field F below (2..0x800; 0x800 shows as 0).
  MUL_UNPACKED r6, r7, r8, r9, r5, r2, r3, 0
  // sum + product, as __aeabi_dadd: the operand with the larger exponent is x.
  ubfx    r4, r1, #20, #11
  ubfx    r12, r5, #0, #11
  // F below 0x7C1, so a sum that is infinite or NaN lies 62 or more places above any product
  // and leaves by the far path; larger products (F - 1 wraps for 0x800) to the routines.
  sub     r6, r12, #1
  cmp     r6, #0x7C0
  bhs     .Lmul_call_reload
  subs    r12, r4, r12
  blt     .Lproduct_larger
  // The sum is x, packed in r0, r1; the product y, rounded but left unpacked in r2, r3.
  ROUND_UNPACKED r3, r2, r8, r2, r3
  ADD_ALIGNED r0, r1, r2, r3, r4, r6, , .Lcall_unpacked, NEXT_TERM, , .Lcall_unpacked, NEXT_TERM_SHARED, r5, , .Lnear, , 1
  .balign 4                        // behind an unconditional branch: a 32-bit branch target
.Lproduct_larger:
  sub     r8, r8, #0x100000        // the fraction field: packing adds the leading one's place
  cbnz    r4, .Lproduct_above
  orrs    r12, r0, r1, lsl #1
  bne     .Lproduct_above          // a subnormal sum, which the routine adds
  // The first term of an entry meets the sum's +0.0 (or -0.0), and 0 + y is y exactly for the
  // normal product: the product, rounded and packed, is the sum.
  ROUND_AND_PACK r3, r2, r8, r5, r0, r1
  subs    lr, lr, #1
  bne     .Lterm
  // Most entries end here (an outer product's entries have one term): the store follows.
.Lstore:
  // The entry is complete: store it; the next one starts from +0.0, one column on.
  ldr     r2, [sp, #Z_ENTRY]       // 16-bit, as a branch target costs nothing more
  ldr     r11, [sp, #Y_COLUMN]
  ldr     r3, [sp, #COLUMNS_LEFT]
  strd    r0, r1, [r2], #8
  str     r2, [sp, #Z_ENTRY]
  movs    r0, #0
  movs    r1, #0
  add     r11, r11, #8
  subs    r3, r3, #1
  str     r3, [sp, #COLUMNS_LEFT]
  bne     .Lentry
  // The row is complete: the next row of x and of z.
  ldr     r2, [sp, #X_ROW]
  adds    r2, r2, #48
  str     r2, [sp, #X_ROW]
  ldr     r2, [sp, #Z_ROW]
  adds    r2, r2, #48
  str     r2, [sp, #Z_ROW]
  ldr     r2, [sp, #ROWS_LEFT]
  subs    r2, r2, #1
  str     r2, [sp, #ROWS_LEFT]
  bne     .Lrow
.Lout:
  add     sp, sp, #FRAME
  pop     {r4, r5, r6, r7, r8, r9, r10, r11, pc}
.Lproduct_above:
  // The product is x: rounded and packed in r2, r3 (its exponent field again, since rounding may
  // carry it into the next binade); the sum y, in r0, r1, and the result in r0, r1 as always.
  ROUND_AND_PACK r3, r2, r8, r5, r2, r3
  ubfx    r5, r3, #20, #11
  sub     r12, r5, r4
  ADD_ALIGNED r2, r3, r0, r1, r5, r4, .Lcall, .Lcall, NEXT_TERM, .Lnear_swap, .Lcall, NEXT_TERM_SHARED, , 1, , 1, 1
.Lnear_swap:
  // A subtraction with the product's exponent one above the sum's: the near subtraction above,
  // with the product as x in r0, r1 and the sum's significand as y in r2, r3 (the difference is
  // the same either way round); small exponents, which may underflow, to the routine.
  cmp     r5, #55
  blo     .Lcall
  mov     r6, r0
  mov     r0, r2
  mov     r2, r6
  mov     r6, r1
  mov     r1, r3
  ubfx    r3, r6, #0, #20
  orr     r3, r3, #0x100000
  b       .Lnear
.Lcall_unpacked:
  // Operands 32 or more places apart, an infinite or NaN sum, or a near subtraction of small
  // operands: the product packed again.
  add     r3, r3, r5, lsl #20
  sub     r3, r3, #0x100000
.Lcall:
  // The routine itself, on the sum in r0, r1 and the product in r2, r3. r6 (callee-saved, free
  // while adding) keeps the count.
  mov     r6, lr
  bl      __aeabi_dadd
  mov     lr, r6
.Lnext:
  NEXT_TERM
  .balign 4                        // behind an unconditional branch: a 32-bit branch target
.Lmul_zero:
  // Whatever the screen turned away; first a zero factor, common in the covariance and the
  // estimate (whole rows of zeros), the rest to the routines. With a finite
  // other factor the product is a zero, and a sum with a zero is the sum, but for the sign of a
  // zero sum and for an infinite or NaN sum.
  orrs    r12, r6, r7, lsl #1
  bne     .Lmul_zero_b
  lsl     r12, r9, #1              // a is zero: is b finite?
.Lmul_zero_finite:
  cmn     r12, #0x200000           // carry: infinity or NaN
  bcs     .Lmul_call
  orrs    r12, r0, r1, lsl #1
  bne     .Lsum_plus_zero
  eor     r12, r7, r9              // a zero sum, as in the zero rows of the covariance
  and     r1, r1, r12              // -0 only when the sum and the product are both -0
  NEXT_TERM
.Lsum_plus_zero:
  lsl     r12, r1, #1
  cmn     r12, #0x200000
  bcs     .Lzero_call              // an infinite or NaN sum
  NEXT_TERM
.Lmul_zero_b:
  orrs    r12, r8, r9, lsl #1
  bne     .Lmul_call
  lsl     r12, r7, #1              // b is zero: is a finite?
  b       .Lmul_zero_finite
.Lzero_call:
  eor     r3, r7, r9
  and     r3, r3, #0x80000000
  movs    r2, #0
  b       .Lcall
.Lmul_call_reload:
  // A product too large for the addition's fast paths: the factors again.
  ldrd    r6, r7, [r10, #-8]
  ldrd    r8, r9, [r11, #-48]
.Lmul_call:
  // A subnormal, infinite or NaN factor, a factor outside the screen, or a product that may
  // come near overflow: the routine itself, the sum kept on the stack and the count in r4 (callee-saved, free here),
  // and then the addition's.
  push    {r0, r1}
  mov     r4, lr
  mov     r0, r6
  mov     r1, r7
  mov     r2, r8
  mov     r3, r9
  bl      __aeabi_dmul
  mov     r2, r0
  mov     r3, r1
  mov     lr, r4
  pop     {r0, r1}
  b       .Lcall
.Lone_term:
  // z = x y with one term a product and every sum from +0.0 (the matrix code's outer product):
  // each entry is the product, rounded as __aeabi_dmul rounds it, but for a zero product, which
  // the sum makes +0. What depends on x's element alone is worked out once for its row: its
  // significand moved up to bit 63 in r7:r6, its sign and exponent in r12 (MUL_UNPACKED's sum
  // less y's part), and the range of y's exponent fields for which both factors are normal and
  // the product neither underflows nor comes near overflow (__aeabi_dmul's full screen): its lowest
  // field at bit 21 of r0 and its width at bit 21 of r1 (none when x's element is zero,
  // subnormal, infinite or NaN). r11 walks x's column, r4 y's row, r10 z's row, lr counts the
  // columns left.
  mov     r11, r2
.Lone_row:
  ldr     r4, [sp, #Y_FIRST]       // 16-bit, as a branch target costs nothing more
  ldrd    r0, r1, [r11], #48
  ldr     r10, [sp, #Z_ROW]
  ldr     lr, [sp, #ARG_Q]
  add     r12, r10, #48
  str     r12, [sp, #Z_ROW]
.Lone_constants:
  // x's element in r0, r1.
  lsl     r7, r1, #11
  orr     r7, r7, r0, lsr #21
  orr     r7, r7, #0x80000000
  lsl     r6, r0, #11
  lsr     r12, r1, #20
  subw    r12, r12, #1023
  lsl     r3, r1, #1
  add     r3, r3, #0x200000        // x's field plus one: 0 and 0x7FF end below 2
  cmp     r3, #0x400000
  blo     .Lone_x_special
  ubfx    r2, r1, #20, #11
  // y's field eb from max(1, 1024 - ea) to min(0x7FE, 0x7DF + 1024 - ea).
  rsb     r0, r2, #1024
  cmp     r0, #1
  it      lt
  movlt   r0, #1
  movw    r1, #0x7DF + 1024
  sub     r1, r1, r2
  movw    r3, #0x7FE
  cmp     r1, r3
  it      gt
  movgt   r1, r3
  sub     r1, r1, r0
  add     r1, r1, #1
  lsl     r0, r0, #21
  lsl     r1, r1, #21
  .balign 4                        // the entry's first instruction is 32-bit and a branch target
.Lone_entry:
  ldrd    r8, r9, [r4], #8
  // y's high word shifted left drops its sign; less the lowest field, its field (the fraction
  // below it cannot carry) must be below the width.
  rsb     r3, r0, r9, lsl #1
  cmp     r3, r1
  bhs.w   .Lone_call               // 32-bit: the multiply's end stays word aligned
  add     r5, r12, r9, lsr #20
  ubfx    r9, r9, #0, #20
  orr     r9, r9, #0x100000
  MUL_WIDE r6, r7, r8, r9, r5, r2, r3
  ROUND_AND_PACK r3, r2, r8, r5, r2, r3
  strd    r2, r3, [r10], #8
  subs    lr, lr, #1
  bne     .Lone_entry
.Lone_row_end:
  ldr     r12, [sp, #ROWS_LEFT]
  subs    r12, r12, #1
  str     r12, [sp, #ROWS_LEFT]
  bne     .Lone_row
  b       .Lout
.Lone_x_special:
  movs    r1, #0                   // no field of y is in range: every entry calls
  b       .Lone_entry
.Lone_call:
  // A zero, subnormal, infinite or NaN factor, or a product that may underflow or overflow: the
  // routine's product, a zero one as +0; then x's constants again (the call leaves r6, r7).
  ldrd    r0, r1, [r11, #-48]
  mov     r2, r8
  mov     r3, r9
  mov     r5, lr
  bl      __aeabi_dmul
  mov     lr, r5
  orrs    r12, r0, r1, lsl #1
  it      eq
  moveq   r1, #0
  strd    r0, r1, [r10], #8
  subs    lr, lr, #1
  beq     .Lone_row_end
  ldrd    r0, r1, [r11, #-48]
  b       .Lone_constants
.Lno_terms:
  // No terms: the first entry is the sum, every other one +0.0 (r4 = m, r5 = q).
  ldr     r2, [sp, #ARG_Z]
1:
  mov     r3, r5
  mov     r6, r2
2:
  strd    r0, r1, [r6], #8
  movs    r0, #0
  movs    r1, #0
  subs    r3, r3, #1
  bne     2b
  adds    r2, r2, #48
  subs    r4, r4, #1
  bne     1b
  b       .Lout
  add     sp, sp, #FRAME
  pop     {r4, r5, r6, r7, r8, r9, r10, r11, pc}
  .size   Matrix_Product, . - Matrix_Product
