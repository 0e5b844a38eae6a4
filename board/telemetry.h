// Telemetry to the PC on UART0 (PA0 receive, PA1 transmit, 115200 8N1): decimal lines ended by
// CR CR LF. Which value a line carries is the control side's choice.
#pragma once

#include <cstdint>

#include "board/driver_ops.h"

void Uart_Config();

// One line: an optional minus sign and the decimal digits of `value`, then CR CR LF (the format
// ends in CR LF and the console output sends its own CR before every LF). Inline: the line costs
// the tick no call of its own.
inline void Telemetry_Line(int32_t value) {
  UARTprintf("%d\r\n", value);
}

extern "C" void UART0IntHandler();
