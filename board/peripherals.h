// The bench's peripherals, pins and settings by name, in the chip's encodings. Every address
// comes from the register map (board/tm4c123/registers.h) and every packed word from its helper
// (board/tm4c123/argument_words.h); the known words are pinned below.
#pragma once

#include <cstdint>

#include "board/tm4c123/argument_words.h"
#include "board/tm4c123/registers.h"

namespace periph {

namespace regs = tm4c123;

// Peripheral codes for SysCtlPeripheralEnable: the peripheral's bit in RCGC1 or RCGC2.
inline constexpr uint32_t kUart0 = regs::sysctl::peripheral_code(1, 0);    // RCGC1.UART0 [0]
inline constexpr uint32_t kQei1 = regs::sysctl::peripheral_code(1, 9);     // RCGC1.QEI1 [9]
inline constexpr uint32_t kTimer0 = regs::sysctl::peripheral_code(1, 16);  // RCGC1.TIMER0 [16]
inline constexpr uint32_t kGpioA = regs::sysctl::peripheral_code(2, 0);    // RCGC2.GPIOA [0]
inline constexpr uint32_t kGpioC = regs::sysctl::peripheral_code(2, 2);    // RCGC2.GPIOC [2]
inline constexpr uint32_t kGpioF = regs::sysctl::peripheral_code(2, 5);    // RCGC2.GPIOF [5]
static_assert(kUart0 == 0x10000001 && kQei1 == 0x10000200 && kTimer0 == 0x10100001);
static_assert(kGpioA == 0x20000001 && kGpioC == 0x20000004 && kGpioF == 0x20000020);

// Register blocks.
inline constexpr uint32_t kGpioPortA = regs::gpio::kPortA;
inline constexpr uint32_t kGpioPortC = regs::gpio::kPortC;
inline constexpr uint32_t kGpioPortD = regs::gpio::kPortD;
inline constexpr uint32_t kGpioPortF = regs::gpio::kPortF;
inline constexpr uint32_t kTimer0Base = regs::timer::kTimer0;
inline constexpr uint32_t kQei1Base = regs::qei::kQei1;
inline constexpr uint32_t kUart0Base = regs::uart::kUart0Base;

// The pins the bench uses, as masks over their port's registers.
inline constexpr uint32_t kPA0 = regs::gpio::kPin0;  // U0Rx, telemetry in
inline constexpr uint32_t kPA1 = regs::gpio::kPin1;  // U0Tx, telemetry out
inline constexpr uint32_t kPC5 = regs::gpio::kPin5;  // PhA1, encoder phase A
inline constexpr uint32_t kPC6 = regs::gpio::kPin6;  // PhB1, encoder phase B
inline constexpr uint32_t kPD2 = regs::gpio::kPin2;  // motor direction
inline constexpr uint32_t kPD3 = regs::gpio::kPin3;  // timing pulses of the tick
inline constexpr uint32_t kPF1 = regs::gpio::kPin1;  // T0CCP1, motor PWM; tickblink's LED
inline constexpr uint32_t kPF2 = regs::gpio::kPin2;
inline constexpr uint32_t kPF3 = regs::gpio::kPin3;

// Pin configuration words for GPIOPinConfigure: the pin and the signal code it takes.
inline constexpr uint32_t kPF1_T0CCP1 = regs::gpio::pin_config(regs::gpio::kPortIndexF, 1, 7);
inline constexpr uint32_t kPC5_PhA1 = regs::gpio::pin_config(regs::gpio::kPortIndexC, 5, 6);
inline constexpr uint32_t kPC6_PhB1 = regs::gpio::pin_config(regs::gpio::kPortIndexC, 6, 6);
inline constexpr uint32_t kPA0_U0Rx = regs::gpio::pin_config(regs::gpio::kPortIndexA, 0, 1);
inline constexpr uint32_t kPA1_U0Tx = regs::gpio::pin_config(regs::gpio::kPortIndexA, 1, 1);
static_assert(kPF1_T0CCP1 == 0x00050407 && kPC5_PhA1 == 0x00021406 && kPC6_PhB1 == 0x00021806);
static_assert(kPA0_U0Rx == 0x00000001 && kPA1_U0Tx == 0x00000401);

// Timer configuration: two 16-bit halves, timer B a periodic PWM. The selector of timer B.
inline constexpr uint32_t kTimerSplitPairBPwm = regs::timer::config_word(
    regs::timer::kCfgSplit16, 0, regs::timer::kModeAltPwm | regs::timer::kModePeriodic);
static_assert(kTimerSplitPairBPwm == 0x04000A00);
using regs::timer::kTimerB;

// QEI: capture on the edges of both phases, quadrature, no swap, reset at the maximum only.
inline constexpr uint32_t kQeiCaptureBothPhases = regs::qei::kCtlCapMode;
static_assert(kQeiCaptureBothPhases == 0x08);

// UART frame: 8 data bits, one stop bit, no parity. Interrupt sources: receive and timeout.
inline constexpr uint32_t kUart8N1 = regs::uart::kLcrh8N1;
inline constexpr uint32_t kUartIntRx = regs::uart::kIntRx;
inline constexpr uint32_t kUartIntRxTimeout = regs::uart::kIntRt;
static_assert(kUart8N1 == 0x60 && kUartIntRx == 0x10 && kUartIntRxTimeout == 0x40);

// Exception numbers.
using regs::core::kExcSysTick;
inline constexpr uint32_t kExcUart0 = regs::core::kExcFirstIrq + regs::core::kIrqUart0;
static_assert(kExcSysTick == 15 && kExcUart0 == 21);

// Clock configuration words: 16 MHz crystal, PLL at 400 MHz divided by 7 or by 5.
inline constexpr uint32_t kClock57MHz =
    regs::sysctl::clock_word_pll400(regs::sysctl::kXtal16MHz, 7);
inline constexpr uint32_t kClock80MHz =
    regs::sysctl::clock_word_pll400(regs::sysctl::kXtal16MHz, 5);
static_assert(kClock57MHz == 0xC1800540 && kClock80MHz == 0xC1000540);

// Port D registers written directly: clock gating, direction, digital enable, all-pins data.
inline constexpr uint32_t kRcgc2 = regs::sysctl::kRcgc2;
inline constexpr uint32_t kRcgc2GpioD = regs::sysctl::kRcgc2GpioD;
inline constexpr uint32_t kPortDDir = kGpioPortD + regs::gpio::kDir;
inline constexpr uint32_t kPortDDen = kGpioPortD + regs::gpio::kDen;
inline constexpr uint32_t kPortDData = kGpioPortD + regs::gpio::kDataAllPins;
inline constexpr uint32_t kPortFData = kGpioPortF + regs::gpio::kDataAllPins;
static_assert(kRcgc2 == 0x400FE108 && kPortDDir == 0x40007400 && kPortDDen == 0x4000751C);
static_assert(kPortDData == 0x400073FC && kPortFData == 0x400253FC);

// Timer0 timer B match register: the PWM compare value, written directly to cut the drive.
inline constexpr uint32_t kTimer0BMatch = kTimer0Base + regs::timer::kTbmatchr;
// Timer peripheral-ready register (PRTIMER): bit 0 is set while Timer0 is clocked and answers.
inline constexpr uint32_t kPrTimer = regs::sysctl::kPrTimer;
inline constexpr uint32_t kPrTimerTimer0 = regs::sysctl::kPrTimerTimer0;
static_assert(kTimer0BMatch == 0x40030034 && kPrTimer == 0x400FEA04);

}  // namespace periph
