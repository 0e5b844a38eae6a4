// Vector table and reset path of tickblink on the chip.
#include <cstdint>

#include "board/tm4c123/runtime_startup.h"
#include "board/tm4c123/vector_table.h"
#include "demo/tickblink.h"

int main(void);

extern "C" [[noreturn]] void ResetISR();

extern "C"
    __attribute__((section(".isr_vector"), used)) constinit const vectors::Table g_pfnVectors = {
        &__stack_top, vectors::Build({.reset = ResetISR,
                                      .nmi = NmiSR,
                                      .hard_fault = FaultISR,
                                      .systick = SysTickIntHandler,
                                      .uart0 = IntDefaultHandler,
                                      .other = IntDefaultHandler})};

extern "C" void ResetISR() {
  Runtime_Startup();
  main();
  for (;;) {
    __asm volatile("");
  }
}
