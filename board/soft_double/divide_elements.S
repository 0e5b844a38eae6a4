// The matrix code's element-wise division on the chip (matrix/divide_elements.h):
//
//   void Divide_Elements(double y, const double (*x)[6], double (*z)[6], uint32_t rows,
//                        uint32_t columns)
//
// z[r][c] = x[r][c] / y, row by row, each exactly what __aeabi_ddiv gives: y is prepared once as
// __aeabi_ddiv prepares it (DIV_PREPARE: its significand and a reciprocal), and each x then runs
// __aeabi_ddiv's own code from soft_double_div_prepared on, the portable routine included where
// it hands over. For a y that is zero, subnormal, infinite or NaN the prepared state is y as it
// came with an exponent that no quotient passes, so that every element takes __aeabi_ddiv's way
// for such a y.
//
// Registers: r8, r9 the prepared y's r2, r3 (its Y8's low word, its high word as it came), r10,
// r11 walk x and z; r4 counts the row's elements left and r5, r6, r7 hold the rest of the
// prepared y: the four are pushed before each division, which gives them back as it
// returns. The frame's first word holds the bytes from a row's last element to the next row's
// first; the rows argument counts the rows left.

  .syntax unified
  .cpu cortex-m4
  .thumb

#include "board/soft_double/double_macros.inc"

  .section .text.Divide_Elements, "ax", %progbits
  .balign 8                        // the branch targets' place in the 8-byte flash lines is fixed
  .global Divide_Elements
  .type   Divide_Elements, %function
  .thumb_func
Divide_Elements:
  push    {r3, r4, r5, r6, r7, r8, r9, r10, r11, lr}  // r3's word: the step to the next row
  .equ    ROWS, 40
  .equ    COLUMNS, 44
  mov     r10, r2
  mov     r11, r3
  ldr     r4, [sp, #ROWS]
  ldr     r5, [sp, #COLUMNS]
  cmp     r4, #0
  it      ne
  cmpne   r5, #0
  beq     .Ldone                   // no rows or no columns: nothing to write
  rsb     r5, r5, #6
  lsl     r5, r5, #3
  str     r5, [sp]
  mov     r2, r0                   // y where __aeabi_ddiv takes it
  mov     r3, r1
  EXPONENT_OR .Lspecial, r3, r5, r12
  DIV_PREPARE
.Lprepared:
  mov     r8, r2
  mov     r9, r3
  .balign 8                        // the loops' branch targets at fixed places in the flash lines
.Lrow:
  ldr.w   r4, [sp, #COLUMNS]       // (32 bits: the loop below starts word aligned)
.Lelement:
  ldrd    r0, r1, [r10], #8
  push.w  {r4, r5, r6, r7}         // (32 bits: the return lands word aligned)
  bl      soft_double_div_prepared
  strd    r0, r1, [r11], #8
  mov     r2, r8                   // the portable routine, where it ran, left r2, r3 as it liked
  mov     r3, r9
  subs    r4, r4, #1
  bne     .Lelement
  ldr     r0, [sp]                 // the next row of x and of z, if there is one
  add     r10, r10, r0
  add     r11, r11, r0
  ldr     r0, [sp, #ROWS]
  subs    r0, r0, #1
  str     r0, [sp, #ROWS]
  bne     .Lrow
.Ldone:
  pop     {r3, r4, r5, r6, r7, r8, r9, r10, r11, pc}

.Lspecial:
  lsr     r7, r2, #24              // y's low word where soft_double_div_prepared takes it back from
  lsl     r2, r2, #8
  mov     r5, #0x80000000          // no exponent passes the quotient's range check
  b       .Lprepared
  .size   Divide_Elements, . - Divide_Elements
