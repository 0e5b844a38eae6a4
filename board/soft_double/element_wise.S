// The matrix code's element-wise loops on the chip (matrix/element_wise.h):
//
//   void Add_Elements(const double (*x)[6], const double (*y)[6], uint32_t rows,
//                     uint32_t columns, double (*z)[6])
//   void Subtract_Elements(same)
//   void Scale_Elements(const double (*x)[6], uint32_t rows, uint32_t columns, double y,
//                       double (*z)[6])
//   void Transpose_Elements(const double (*x)[6], uint32_t rows, uint32_t columns,
//                           double (*y)[6])
//
// z[r][c] = x[r][c] + y[r][c], x[r][c] - y[r][c] or x[r][c] * y, row by row, each element what
// __aeabi_dadd, __aeabi_dsub or __aeabi_dmul gives for it: the loops call them (the difference
// as __aeabi_dsub does, through __aeabi_dadd with y's sign flipped), with the operands
// loaded straight into r0-r3 and the result stored from r0, r1. Pointers walk the stores; a
// block of whole rows (6 columns) is one run of elements, a block of one column a walk down it
// 48 bytes an element, any other block a run per row.
//
// Registers: r4, r5, r6 walk x, y and z; r7 counts the run's elements left, r8 the rows left,
// r9 holds the columns; r10 the sign flipped in each y (the difference), or r10, r11 the value
// y (the product). All are callee-saved, so the double routines give them back.

  .syntax unified
  .cpu cortex-m4
  .thumb

// One element, x, y and z each `step` bytes on. The sum and the difference are one loop: a - b
// is a + (-b), exactly (zeros included), which is how __aeabi_dsub computes it; r10 holds the sign
// to flip in each y, 0 for the sum.
.macro ELEMENT routine, step, scalar
  ldr     r1, [r4, #4]             // single loads pipeline: four in a row cost five cycles
  ldr     r0, [r4], #\step
  .ifb \scalar
  ldr     r3, [r5, #4]
  ldr     r2, [r5], #\step
  eor     r3, r3, r10
  .else
  mov     r2, r10
  mov     r3, r11
  .endif
  bl      \routine
  str     r1, [r6, #4]
  str     r0, [r6], #\step
.endm

// One run of r7 elements. The sum and the difference, the covariance's 36 elements, take two
// elements a pass (an odd count enters at the second); the product one.
.macro ELEMENT_RUN routine, step, scalar
  .ifb \scalar
  adds    r7, r7, #1
  lsrs    r7, r7, #1               // passes; carry clear for an odd count
  bcc     2f
1:
  ELEMENT \routine, \step
2:
  ELEMENT \routine, \step
  .else
1:
  ELEMENT \routine, \step, \scalar
  .endif
  subs    r7, r7, #1
  bne     1b
.endm

// The whole block: r8 rows of r9 columns.
.macro ELEMENT_BLOCK routine, scalar
  cmp     r8, #0
  it      ne
  cmpne   r9, #0
  beq     9f                       // no rows or no columns: nothing to write
  cmp     r9, #1
  beq     5f
  cmp     r9, #6
  itt     eq
  muleq   r9, r9, r8               // whole rows follow one another: one run
  moveq   r8, #1
3:
  mov     r7, r9
  ELEMENT_RUN \routine, 8, \scalar
  subs    r8, r8, #1
  beq     9f
  rsb     r0, r9, #6               // from a row's last element to the next row's first
  lsl     r0, r0, #3
  add     r4, r4, r0
  add     r5, r5, r0
  add     r6, r6, r0
  b       3b
5:
  mov     r7, r8                   // one column: down it
  ELEMENT_RUN \routine, 48, \scalar
9:
.endm

  .section .text.Add_Elements, "ax", %progbits
  .balign 4
  .global Subtract_Elements
  .type   Subtract_Elements, %function
  .thumb_func
Subtract_Elements:
  push    {r4, r5, r6, r7, r8, r9, r10, lr}
  mov     r10, #0x80000000         // each y's sign flipped
  b       1f

  .global Add_Elements
  .type   Add_Elements, %function
  .thumb_func
Add_Elements:
  push    {r4, r5, r6, r7, r8, r9, r10, lr}
  movs    r10, #0
1:
  ldr     r6, [sp, #32]            // z
  mov     r4, r0
  mov     r5, r1
  mov     r8, r2
  mov     r9, r3
  ELEMENT_BLOCK __aeabi_dadd
  pop     {r4, r5, r6, r7, r8, r9, r10, pc}
  .size   Subtract_Elements, . - Subtract_Elements
  .size   Add_Elements, . - Add_Elements

  .section .text.Scale_Elements, "ax", %progbits
  .balign 4
  .global Scale_Elements
  .type   Scale_Elements, %function
  .thumb_func
Scale_Elements:
  push    {r3, r4, r5, r6, r7, r8, r9, r10, r11, lr}
  ldrd    r10, r11, [sp, #40]      // y
  ldr     r6, [sp, #48]            // z
  mov     r4, r0
  mov     r8, r1
  mov     r9, r2
  ELEMENT_BLOCK __aeabi_dmul, scalar
  pop     {r3, r4, r5, r6, r7, r8, r9, r10, r11, pc}
  .size   Scale_Elements, . - Scale_Elements

// y[r][c] = x[c][r]: each row of y is a column of x, read down it 48 bytes an element. r0 walks
// x's row 0 (the top of each column), r3 y; r12 walks down the column, lr counts its elements.
  .section .text.Transpose_Elements, "ax", %progbits
  .balign 4
  .global Transpose_Elements
  .type   Transpose_Elements, %function
  .thumb_func
Transpose_Elements:
  cbz     r1, 9f                   // x has no rows or no columns: nothing to write
  cbz     r2, 9f
  push    {r4, r5, r6, lr}
  rsb     r6, r1, #6               // from a row's last element of y to the next row's first
  lsl     r6, r6, #3
1:
  mov     r12, r0
  mov     lr, r1
2:
  ldr     r5, [r12, #4]
  ldr     r4, [r12], #48
  str     r5, [r3, #4]
  str     r4, [r3], #8
  subs    lr, lr, #1
  bne     2b
  adds    r0, r0, #8
  add     r3, r3, r6
  subs    r2, r2, #1
  bne     1b
  pop     {r4, r5, r6, pc}
9:
  bx      lr
  .size   Transpose_Elements, . - Transpose_Elements
