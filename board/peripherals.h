// The chip's encodings of the peripherals, pins and settings the firmware configures, by name.
#pragma once

#include <cstdint>

namespace periph {

// Peripheral codes for SysCtlPeripheralEnable: clock-gating register in bits 31..28, bit mask in
// bits 15..0, shifted left by bits 23..16.
inline constexpr uint32_t kUart0 = 0x10000001;
inline constexpr uint32_t kQei1 = 0x10000200;
inline constexpr uint32_t kTimer0 = 0x10100001;
inline constexpr uint32_t kGpioA = 0x20000001;
inline constexpr uint32_t kGpioC = 0x20000004;
inline constexpr uint32_t kGpioF = 0x20000020;

// Register blocks.
inline constexpr uint32_t kGpioPortA = 0x40004000;
inline constexpr uint32_t kGpioPortC = 0x40006000;
inline constexpr uint32_t kGpioPortD = 0x40007000;
inline constexpr uint32_t kGpioPortF = 0x40025000;
inline constexpr uint32_t kTimer0Base = 0x40030000;
inline constexpr uint32_t kQei1Base = 0x4002D000;
inline constexpr uint32_t kUart0Base = 0x4000C000;

// Pin configuration words for GPIOPinConfigure: port index in bits 23..16, the pin's field
// position in the port control register in bits 15..8, the signal code in bits 7..0.
inline constexpr uint32_t kPF1_T0CCP1 = 0x00050407;
inline constexpr uint32_t kPC5_PhA1 = 0x00021406;
inline constexpr uint32_t kPC6_PhB1 = 0x00021806;
inline constexpr uint32_t kPA0_U0Rx = 0x00000001;
inline constexpr uint32_t kPA1_U0Tx = 0x00000401;

// Timer configuration and selectors.
inline constexpr uint32_t kTimerSplitPairBPwm = 0x04000A00;
inline constexpr uint32_t kTimerB = 0xFF00;

// QEI: capture on the edges of both phases, quadrature, no swap, reset at the maximum only.
inline constexpr uint32_t kQeiCaptureBothPhases = 0x08;

// UART frame: 8 data bits, one stop bit, no parity. Interrupt sources: receive and timeout.
inline constexpr uint32_t kUart8N1 = 0x60;
inline constexpr uint32_t kUartIntRx = 0x10;
inline constexpr uint32_t kUartIntRxTimeout = 0x40;

// Exception numbers.
inline constexpr uint32_t kExcSysTick = 15;
inline constexpr uint32_t kExcUart0 = 21;

// Clock configuration words: 16 MHz crystal, PLL at 400 MHz divided by 7 or by 5.
inline constexpr uint32_t kClock57MHz = 0xC1800540;
inline constexpr uint32_t kClock80MHz = 0xC1000540;

// Port D registers written directly: clock gating, direction, digital enable, all-pins data.
inline constexpr uint32_t kRcgc2 = 0x400FE108;
inline constexpr uint32_t kRcgc2GpioD = 0x08;
inline constexpr uint32_t kPortDDir = 0x40007400;
inline constexpr uint32_t kPortDDen = 0x4000751C;
inline constexpr uint32_t kPortDData = 0x400073FC;
inline constexpr uint32_t kPortFData = 0x400253FC;
inline constexpr uint32_t kPD2 = 0x04;
inline constexpr uint32_t kPD3 = 0x08;

// Timer0 timer B match register: the PWM compare value, written directly to cut the drive.
inline constexpr uint32_t kTimer0BMatch = 0x40030034;
// Timer peripheral-ready register (PRTIMER): bit 0 is set while Timer0 is clocked and answers.
inline constexpr uint32_t kPrTimer = 0x400FEA04;
inline constexpr uint32_t kPrTimerTimer0 = 0x01;

}  // namespace periph
