// A test image that only calls the double routines, for the emulator: the host sets the
// arguments and runs it to one of the `_done` addresses. Linked once with our routines and once
// with the toolchain's, so that both are measured and checked by the same harness.
//
//   probe_call:  r0-r3 = the arguments, r12 = the routine; calls it once (the call is part of
//                what is timed) and stops at probe_call_done with the result in r0, r1.
//   probe_batch: calls probe_function for each of the probe_count operand pairs in
//                probe_operands (a low, a high, b low, b high) and stores r0, r1 of each result
//                in probe_results; stops at probe_batch_done.
//   probe_dot_batch: calls Matrix_Product for a 1 x 1 product for each of the probe_count cases
//                laid out in probe_operands, 320 bytes each (sum; the inner length; a word
//                unused; the row's six doubles; the column's six doubles 48 bytes apart, as down
//                a 6-column store), the entry written to probe_results; stops at
//                probe_dot_batch_done. (An image without the routine has 0 for it.)
//   probe_divide:  calls Divide_Elements on a block laid out in probe_operands (rows, columns,
//                y, then x as a 6-column store), z the same shape in probe_results; stops at
//                probe_divide_done.
  .syntax unified
  .cpu cortex-m4
  .thumb

  .section .isr_vector, "a", %progbits
  .word   __stack_top
  .word   ResetISR

  .text
  .thumb_func
  .global probe_reset, ResetISR
ResetISR:
probe_reset:
  b       probe_reset

  .balign 4
  .thumb_func
  .global probe_call
probe_call:
  blx     r12
  .global probe_call_done
probe_call_done:
  b       probe_call_done

  .thumb_func
  .global probe_batch
probe_batch:
  ldr     r4, =probe_count
  ldr     r4, [r4]
  ldr     r5, =probe_operands
  ldr     r6, =probe_results
  ldr     r7, =probe_function
  ldr     r7, [r7]
1:
  cbz     r4, 2f
  ldmia   r5!, {r0, r1, r2, r3}
  blx     r7
  stmia   r6!, {r0, r1}
  subs    r4, r4, #1
  b       1b
2:
  .global probe_batch_done
probe_batch_done:
  b       probe_batch_done

  .thumb_func
  .global probe_dot_batch
probe_dot_batch:
  ldr     r4, =probe_count
  ldr     r4, [r4]
  ldr     r5, =probe_operands
  ldr     r6, =probe_results
  ldr     r7, =Matrix_Product
1:
  cbz     r4, 2f
  sub     sp, sp, #16              // z, m, p, q
  ldr     r0, [r5, #8]
  movs    r1, #1
  str     r6, [sp]                 // z: the result's place
  str     r1, [sp, #4]
  str     r0, [sp, #8]
  str     r1, [sp, #12]
  ldrd    r0, r1, [r5]
  add     r2, r5, #16
  add     r3, r5, #64
  blx     r7
  add     sp, sp, #16
  adds    r6, r6, #8
  add     r5, r5, #320
  subs    r4, r4, #1
  b       1b
2:
  .global probe_dot_batch_done
probe_dot_batch_done:
  b       probe_dot_batch_done
  .ltorg

  .thumb_func
  .global probe_divide
probe_divide:
  ldr     r4, =probe_operands
  ldr     r7, =Divide_Elements
  ldrd    r5, r6, [r4]             // rows, columns
  sub     sp, sp, #8
  strd    r5, r6, [sp]
  ldrd    r0, r1, [r4, #8]         // y
  add     r2, r4, #16
  ldr     r3, =probe_results
  blx     r7
  add     sp, sp, #8
  .global probe_divide_done
probe_divide_done:
  b       probe_divide_done
  .ltorg

  // Every routine the harness may call, so that the linker brings them all in.
  .section .rodata.probe_routines, "a", %progbits
  .balign 4
  .global probe_routines
probe_routines:
  .word   __aeabi_dadd, __aeabi_dsub, __aeabi_drsub, __aeabi_dmul, __aeabi_ddiv
  .word   __aeabi_dcmpeq, __aeabi_dcmplt, __aeabi_dcmple, __aeabi_dcmpge, __aeabi_dcmpgt
  .word   __aeabi_dcmpun, __aeabi_i2d, __aeabi_ui2d, __aeabi_d2iz, __aeabi_d2uiz
  .weak   Matrix_Product, Divide_Elements  // ours only: the toolchain has no such routines
  .word   Matrix_Product, Divide_Elements
  .weak   Add_Elements, Subtract_Elements, Scale_Elements, Transpose_Elements
  .word   Add_Elements, Subtract_Elements, Scale_Elements, Transpose_Elements

  .bss
  .balign 8
  .global probe_function, probe_count, probe_operands, probe_results
probe_function: .space 4
probe_count:    .space 4
probe_operands: .space 16 * 1024
probe_results:  .space 8 * 1024
