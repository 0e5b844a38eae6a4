// Vector table and reset path of motorctl on the chip.
#include <cstdint>

#include "board/telemetry.h"
#include "board/tm4c123/runtime_startup.h"
#include "board/tm4c123/vector_table.h"
#include "core/fault_handlers.h"
#include "core/sampling_tick.h"

int main(void);

extern "C" [[noreturn]] void ResetISR();

extern "C"
    __attribute__((section(".isr_vector"), used)) constinit const vectors::Table g_pfnVectors = {
        &__stack_top, vectors::Build({.reset = ResetISR,
                                      .nmi = NmiSR,
                                      .hard_fault = FaultISR,
                                      .systick = SysTickIntHandler,
                                      .uart0 = UART0IntHandler,
                                      .other = IntDefaultHandler})};

// The core has loaded SP from word 0; start values and the FPU, then main.
extern "C" void ResetISR() {
  Runtime_Startup();
  main();
  for (;;) {
    __asm volatile("");
  }
}
