#include "board/cpu.h"
#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "demo/tickblink.h"

namespace {
constexpr uint32_t kTicksPerSecond = 100;
constexpr uint32_t kLedPins = periph::kPF1 | periph::kPF2 | periph::kPF3;
}  // namespace

int main(void) {
  SysCtlClockSet(periph::kClock80MHz);
  IntMasterEnable();
  SysCtlPeripheralEnable(periph::kGpioF);
  GPIOPinTypeGPIOOutput(periph::kGpioPortF, kLedPins);
  GPIOPinWrite(periph::kGpioPortF, kLedPins, 0);
  SysTickPeriodSet(SysCtlClockGet() / kTicksPerSecond);
  SysTickEnable();
  SysTickIntEnable();
  // The period, copied where the operator can watch it with the debugger.
  for (;;) {
    counter = static_cast<double>(SysTickPeriodGet());
    cpu_idle_point();
  }
}
