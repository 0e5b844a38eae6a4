// A crashed control loop must not leave the motor driven: each handler first sets the PWM
// compare value to 0 with one direct register write (no driver call, nothing that could fault
// again), then stops for the debugger with the processor state intact. Before start-up has
// clocked Timer0 there is no drive to cut, and a write to its gated registers would be a bus
// fault inside the fault handler (a lock-up): the handler looks at PRTIMER first, which always
// answers.
#include "core/fault_handlers.h"

#include "board/cpu.h"
#include "board/hw_register.h"
#include "board/peripherals.h"

namespace {
[[noreturn]] void Drive_Off_And_Stop() {
  if ((hw_read32(periph::kPrTimer) & periph::kPrTimerTimer0) != 0) {
    hw_write32(periph::kTimer0BMatch, 0);
  }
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
