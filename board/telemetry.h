// Telemetry to the PC on UART0 (PA0 receive, PA1 transmit, 115200 8N1): one decimal line of the
// measured velocity per tick, ended by CR CR LF.
#pragma once

void Uart_Config();
void Send2PC();

extern "C" void UART0IntHandler();
