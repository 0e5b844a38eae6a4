// The control firmware linked into a test, as a host machine runs it.
#pragma once

#include "board/state_table.h"
#include "sim/bench/machine/host_machine.h"

int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

inline sim::bench::FirmwareImage Motorctl_Image() {
  return {motorctl_main, SysTickIntHandler, UART0IntHandler, state_table::entries(),
          state_table::restore_start_values};
}
