// A crashed control loop must not leave the motor driven: each handler first sets the PWM
// compare value to 0 with one direct register write (no driver call, nothing that could fault
// again), then stops for the debugger with the processor state intact.
#include "core/fault_handlers.h"

#include "board/cpu.h"
#include "board/hw_register.h"
#include "board/peripherals.h"

namespace {
[[noreturn]] void Drive_Off_And_Stop() {
  hw_write32(periph::kTimer0BMatch, 0);
  for (;;) {
    cpu_halt_point();
  }
}
}  // namespace

extern "C" void NmiSR() {
  Drive_Off_And_Stop();
}
extern "C" void FaultISR() {
  Drive_Off_And_Stop();
}
extern "C" void IntDefaultHandler() {
  Drive_Off_And_Stop();
}
