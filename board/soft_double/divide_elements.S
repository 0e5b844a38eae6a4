// The matrix code's element-wise division on the chip (matrix/divide_elements.h):
//
//   void Divide_Elements(double y, const double (*x)[6], double (*z)[6], uint32_t rows,
//                        uint32_t columns)
//
// z[r][c] = x[r][c] / y, row by row, each exactly what __aeabi_ddiv gives: y is prepared once as
// __aeabi_ddiv prepares it (DIV_PREPARE: its significand and a reciprocal), and each x then runs
// a copy of __aeabi_ddiv's fast path (aeabi_double.S, from soft_double_div_prepared on) in the
// loop itself, the same instructions in other registers, so that no element pays a call, a
// return or a save of registers. The rest is the routine's own: an x that is zero, subnormal,
// infinite or NaN or whose quotient is not normal takes the routine's way for such an x
// (soft_double_div_rare) as it came, the portable routine included where it hands over, and a
// quotient within the band under the half way point the routine's exact remainder
// (soft_double_div_near_half), each with the registers pushed as the routine pushes them. For
// a y that is zero, subnormal, infinite or NaN the prepared state is y as it came with an
// exponent that no quotient passes, so that every element takes __aeabi_ddiv's way for such a y.
//
// Registers: r2, r7 the prepared y's Y8, r6 its reciprocal, r8 its exponent field minus 1022,
// r9 its high word as it came; r10, r11 walk x and z; r4 counts the row's elements left; r0,
// r1, r3, r5, r12 and lr are the division's own. The frame's first word holds the bytes from a
// row's last element to the next row's first; the rows argument counts the rows left.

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
  lsls    r5, r5, #3
  str     r5, [sp]
  mov     r2, r0                   // y where __aeabi_ddiv takes it
  mov     r3, r1
  EXPONENT_OR .Lspecial, r3, r5, r12
  DIV_PREPARE
.Lprepared:
  mov     r8, r5                   // the loop's own registers for the prepared y's exponent and
  mov     r9, r3                   // high word (the division takes them in r5, r3)
  .balign 8                        // the loops' branch targets at fixed places in the flash lines
.Lrow:
  ldr.w   r4, [sp, #COLUMNS]       // (32 bits: the loop below starts word aligned)
.Lelement:
  // __aeabi_ddiv's fast path from soft_double_div_prepared on, the same arithmetic in other
  // registers: lr the quotient's exponent, r5 the rounding bits; R stays in r6.
  ldrd    r0, r1, [r10], #8
  ubfx    r3, r1, #20, #11         // x's exponent field
  subs    r5, r3, #1
  lsls    r5, r5, #21
  cmn     r5, #0x400000            // carry: the field is 0 or 0x7FF, x is zero, subnormal,
  bcs     .Lrare                   // infinite or NaN
  sub     lr, r3, r8               // the quotient's exponent field minus 1 for x >= y
  sub     r12, lr, #1
  rsbs    r12, r12, #0x7F0         // carry: 1..2033, a normal finite quotient
  bcc     .Lrare
  teq     r1, r9                   // minus: the quotient is negative
  it      mi
  addmi   lr, lr, #0x800
  lsl     r12, r1, #12
  orr     r12, r12, r0, lsr #20
  rrx     r12, r12                 // X / 2^21, the carry its leading one
  umull   r1, r12, r12, r6         // r12 = q1
  umull   r1, r3, r12, r2
  mla     r3, r12, r7, r3
  lsls    r5, r0, #7               // X * 2^39 modulo 2^64, its high word
  rsbs    r1, r1, #0
  sbc     r3, r5, r3               // rem1 / 2^24
  umull   r1, r3, r3, r6           // r3 = q2
  cmn     r12, r3, lsr #28         // plus: q < 2^59, x < y
  bpl     .Lbelow
  lsrs    r0, r3, #7
  lsls    r5, r3, #25
  subs    r5, r5, #0x74000000      // carry: at or above the band, rounded up
  adcs    r0, r0, r12, lsl #21
  lsr     r1, r12, #11
  adc     r1, r1, lr, lsl #20
  cmp     r5, #0x0C000000
  bls     .Lnear_half
.Lstore:
  strd    r0, r1, [r11], #8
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

.Lbelow:
  sub     lr, lr, #1               // x < y: k = q / 2^6, one less in the exponent
  lsrs    r0, r3, #6
  lsls    r5, r3, #26
  subs    r5, r5, #0x68000000
  adcs    r0, r0, r12, lsl #22
  lsr     r1, r12, #10
  adc     r1, r1, lr, lsl #20
  cmp     r5, #0x18000000
  bhi     .Lstore
  ldr     r5, [r10, #-8]           // in the band: the routine's exact remainder decides, from
  lsls    r5, r5, #7               // X * 2^39's high word again
  push    {r4, r5, r6, r7}
  bl      soft_double_div_near_half_below
  b       .Lstore
.Lnear_half:
  ldr     r5, [r10, #-8]
  lsls    r5, r5, #7
  push    {r4, r5, r6, r7}
  bl      soft_double_div_near_half
  b       .Lstore
.Lrare:
  // x as it came, divided by the routine itself (its way for a rare x): y's high word where it
  // takes it, and Y8's low word pushed in r4's place (the portable routine, where it runs,
  // leaves r2 as it likes), so that the return gives it back in r4 and the count in r5.
  mov     r3, r9
  push    {r2, r4, r6, r7}
  bl      soft_double_div_rare
  mov     r2, r4
  mov     r4, r5
  b       .Lstore

.Lspecial:
  lsrs    r7, r2, #24              // y's low word where soft_double_div_rare takes it back from
  lsls    r2, r2, #8
  mov     r5, #0x80000000          // no exponent passes the quotient's range check
  b       .Lprepared
  .size   Divide_Elements, . - Divide_Elements
