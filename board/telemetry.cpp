#include "board/telemetry.h"

#include "board/driver_ops.h"
#include "board/peripherals.h"

namespace {
constexpr uint32_t kBaud = 115200;
// Every condition the receiver can raise: receive, receive timeout, framing, parity, break and
// overrun errors.
constexpr uint32_t kUartReceiveConditions = 0x7D0;
}  // namespace

void Uart_Config() {
  SysCtlPeripheralEnable(periph::kUart0);
  SysCtlPeripheralEnable(periph::kGpioA);
  GPIOPinConfigure(periph::kPA0_U0Rx);
  GPIOPinConfigure(periph::kPA1_U0Tx);
  GPIOPinTypeUART(periph::kGpioPortA, periph::kPA0 | periph::kPA1);
  UARTConfigSetExpClk(periph::kUart0Base, SysCtlClockGet(), kBaud, periph::kUart8N1);
  IntEnable(periph::kExcUart0);
  UARTIntEnable(periph::kUart0Base, periph::kUartIntRx | periph::kUartIntRxTimeout);
  UARTStdioInit(0);
}

// The firmware reads no commands: every received byte is read and dropped and every receive
// condition cleared, so a flood of input can neither wedge this interrupt nor hold up the tick.
// It touches no control state.
extern "C" void UART0IntHandler() {
  UARTIntClear(periph::kUart0Base, UARTIntStatus(periph::kUart0Base, true));
  while (UARTCharsAvail(periph::kUart0Base)) {
    (void)UARTCharGetNonBlocking(periph::kUart0Base);
  }
  UARTIntClear(periph::kUart0Base, kUartReceiveConditions);
}
