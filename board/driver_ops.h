// Driver operations of the TM4C123 used by both firmware images, written at register level in
// board/tm4c123/. Arguments are the chip's own encodings (peripheral codes, pin configuration
// words, timer configuration words); the operations decode them.
#pragma once

#include <cstdint>

// Clock and peripheral gating.
void SysCtlClockSet(uint32_t config);
uint32_t SysCtlClockGet();
void SysCtlPeripheralEnable(uint32_t peripheral);

// GPIO.
void GPIOPinConfigure(uint32_t pin_config);
void GPIOPinTypeTimer(uint32_t port, uint8_t pins);
void GPIOPinTypeUART(uint32_t port, uint8_t pins);
void GPIOPinTypeQEI(uint32_t port, uint8_t pins);
void GPIOPinTypeGPIOOutput(uint32_t port, uint8_t pins);
void GPIOPinWrite(uint32_t port, uint8_t pins, uint8_t value);

// General-purpose timers.
void TimerConfigure(uint32_t base, uint32_t config);
void TimerControlLevel(uint32_t base, uint32_t timer, bool invert);
void TimerLoadSet(uint32_t base, uint32_t timer, uint32_t value);
void TimerMatchSet(uint32_t base, uint32_t timer, uint32_t value);
void TimerEnable(uint32_t base, uint32_t timer);

// Quadrature encoder interface.
void QEIConfigure(uint32_t base, uint32_t config, uint32_t max_position);
void QEIVelocityConfigure(uint32_t base, uint32_t pre_divider, uint32_t period_clocks);
void QEIPositionSet(uint32_t base, uint32_t value);
void QEIVelocityEnable(uint32_t base);
void QEIEnable(uint32_t base);
uint32_t QEIPositionGet(uint32_t base);
uint32_t QEIVelocityGet(uint32_t base);
int32_t QEIDirectionGet(uint32_t base);

// UART.
void UARTConfigSetExpClk(uint32_t base, uint32_t clock_hz, uint32_t baud, uint32_t config);
void UARTIntEnable(uint32_t base, uint32_t sources);
void UARTIntClear(uint32_t base, uint32_t sources);
uint32_t UARTIntStatus(uint32_t base, bool masked);
bool UARTCharsAvail(uint32_t base);
int32_t UARTCharGetNonBlocking(uint32_t base);

// Interrupt controller, core and FPU.
void IntPrioritySet(uint32_t exception, uint8_t priority);
void IntEnable(uint32_t exception);
void IntMasterEnable();
void FPUEnable();

// SysTick.
void SysTickPeriodSet(uint32_t clocks);
uint32_t SysTickPeriodGet();
void SysTickIntEnable();
void SysTickEnable();

// Serial console on a UART.
void UARTStdioInit(uint32_t port);
void UARTprintf(const char* format, ...);
