#include "board/encoder_input.h"

#include "board/driver_ops.h"
#include "board/peripherals.h"

void Config_QEI() {
  SysCtlPeripheralEnable(periph::kGpioC);
  SysCtlPeripheralEnable(periph::kQei1);
  GPIOPinConfigure(periph::kPC5_PhA1);
  GPIOPinConfigure(periph::kPC6_PhB1);
  GPIOPinTypeQEI(periph::kGpioPortC, periph::kPC5);
  GPIOPinTypeQEI(periph::kGpioPortC, periph::kPC6);
  QEIConfigure(periph::kQei1Base, periph::kQeiCaptureBothPhases, 0xFFFFFFFF);
  QEIVelocityConfigure(periph::kQei1Base, 0, SysCtlClockGet());
  QEIPositionSet(periph::kQei1Base, 0);
  QEIVelocityEnable(periph::kQei1Base);
  QEIEnable(periph::kQei1Base);
}

int32_t Encoder_Velocity() {
  const uint32_t count = QEIVelocityGet(periph::kQei1Base);
  const int32_t direction = QEIDirectionGet(periph::kQei1Base);
  // Unsigned multiply: the product wraps modulo 2^32 instead of overflowing.
  return static_cast<int32_t>(count * static_cast<uint32_t>(direction));
}

int32_t Encoder_Position() {
  return static_cast<int32_t>(QEIPositionGet(periph::kQei1Base));
}
