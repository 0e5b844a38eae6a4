#include "board/drive_output.h"

#include "board/driver_ops.h"
#include "board/hw_register.h"
#include "board/peripherals.h"

namespace {
constexpr uint32_t kPwmLoad = 1000;
}  // namespace

void Config_PWM() {
  SysCtlPeripheralEnable(periph::kGpioF);
  GPIOPinConfigure(periph::kPF1_T0CCP1);
  GPIOPinTypeTimer(periph::kGpioPortF, periph::kPF1);
  SysCtlPeripheralEnable(periph::kTimer0);
  TimerConfigure(periph::kTimer0Base, periph::kTimerSplitPairBPwm);
  TimerControlLevel(periph::kTimer0Base, periph::kTimerB, true);
  TimerLoadSet(periph::kTimer0Base, periph::kTimerB, kPwmLoad);
  TimerMatchSet(periph::kTimer0Base, periph::kTimerB, 0);
  TimerEnable(periph::kTimer0Base, periph::kTimerB);
}

void Config_GPIO() {
  hw_write32(periph::kRcgc2, hw_read32(periph::kRcgc2) | periph::kRcgc2GpioD);
  // The read-back gives port D's clock time to start before its registers are written.
  volatile uint32_t ulLoop = hw_read32(periph::kRcgc2);
  (void)ulLoop;
  hw_write32(periph::kPortDDir, periph::kPD2 | periph::kPD3);
  hw_write32(periph::kPortDDen, periph::kPD2 | periph::kPD3);
  hw_write32(periph::kPortDData, hw_read32(periph::kPortDData) & ~(periph::kPD2 | periph::kPD3));
}

void Port_D_Set(unsigned bits) {
  hw_write32(periph::kPortDData, hw_read32(periph::kPortDData) | bits);
}

void Port_D_Clear(unsigned bits) {
  hw_write32(periph::kPortDData, hw_read32(periph::kPortDData) & ~bits);
}
