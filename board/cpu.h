// Core operations that are instructions rather than register accesses, and the two places where
// firmware waits for ever.
//
// On the chip the wait points are nothing at all, so the loops around them are the plain empty
// loops the firmware specifies. In the host build they hand control back to the program that runs
// the firmware on the virtual chip: the idle loop to let simulated time pass, a fault loop to
// report that the firmware has stopped.
#pragma once

#if defined(MOTORCTL_TARGET)

inline void cpu_interrupts_enable() {
  __asm volatile("cpsie i" ::: "memory");
}
// An empty volatile asm: no instruction, but the loop around it has a side effect the compiler
// must keep, so it stays a plain branch to itself.
inline void cpu_idle_point() {
  __asm volatile("");
}
inline void cpu_halt_point() {
  __asm volatile("");
}

#else

void cpu_interrupts_enable();
void cpu_idle_point();
void cpu_halt_point();

#endif
