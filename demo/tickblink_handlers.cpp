#include "board/cpu.h"
#include "board/hw_register.h"
#include "board/peripherals.h"
#include "demo/tickblink.h"

double counter = 0.0;

// Toggle PF1 through the all-pins data address; PF2 and PF3 keep their level.
extern "C" void SysTickIntHandler() {
  hw_write32(periph::kPortFData, hw_read32(periph::kPortFData) ^ periph::kPF1);
}

// Faults and unexpected interrupts stop here; PF1 stops toggling.
extern "C" void NmiSR() {
  for (;;) {
    cpu_halt_point();
  }
}

extern "C" void FaultISR() {
  for (;;) {
    cpu_halt_point();
  }
}

extern "C" void IntDefaultHandler() {
  for (;;) {
    cpu_halt_point();
  }
}
