// The firmware's one map of the TM4C123 registers it programs: block bases, register addresses
// or offsets, and the bits and fields used, each with the data sheet's name, bit range and reset
// value. board/peripherals.h takes its addresses from here.
//
// Addresses are absolute for the single-instance blocks (system control, core peripherals) and
// offsets from the block base for the multi-instance ones (GPIO ports, timers, QEI, UART), because
// their driver operations receive the base address from the caller.
//
// The virtual chip under sim/chip keeps a map of its own on purpose: a model built on this map
// would agree with any wrong offset in it.
#pragma once

#include <cstdint>

namespace tm4c123 {

// ---- System control (base 0x400FE000) ---------------------------------------------------------
namespace sysctl {
inline constexpr uint32_t kBase = 0x400FE000;
inline constexpr uint32_t kRis = kBase + 0x050;       // RIS, raw interrupt status; reset 0
inline constexpr uint32_t kMisc = kBase + 0x058;      // MISC, masked status, write 1 to clear
inline constexpr uint32_t kRcc = kBase + 0x060;       // RCC, run-mode clock; reset 0x078E3AD1
inline constexpr uint32_t kRcc2 = kBase + 0x070;      // RCC2, extended clock; reset 0x07C06810
inline constexpr uint32_t kRcgc0 = kBase + 0x100;     // RCGC0, legacy gating; reset 0x00000040
inline constexpr uint32_t kRcgc1 = kBase + 0x104;     // RCGC1: UARTs, QEIs, timers; reset 0
inline constexpr uint32_t kRcgc2 = kBase + 0x108;     // RCGC2: GPIO ports; reset 0
inline constexpr uint32_t kPllStat = kBase + 0x168;   // PLLSTAT, PLL status; reset 0
inline constexpr uint32_t kRcgcUart = kBase + 0x618;  // RCGCUART, one bit per UART; reset 0
inline constexpr uint32_t kPrTimer = kBase + 0xA04;   // PRTIMER, timers ready; reset 0
inline constexpr uint32_t kRcgcCount = 3;             // RCGC0..RCGC2 follow each other

// RIS and MISC have the same bit positions; both flags reset to 0.
inline constexpr uint32_t kRisPllLock = 1u << 6;      // RIS.PLLLRIS / MISC.PLLLMIS [6]
inline constexpr uint32_t kRisMoscPowerUp = 1u << 8;  // RIS.MOSCPUPRIS / MISC.MOSCPUPMIS [8]
inline constexpr uint32_t kPllStatLock = 1u << 0;     // PLLSTAT.LOCK [0], reset 0
inline constexpr uint32_t kRcgc2GpioD = 1u << 3;      // RCGC2.GPIOD [3], reset 0
inline constexpr uint32_t kPrTimerTimer0 = 1u << 0;   // PRTIMER.R0 [0], reset 0: Timer0 answers

// RCC fields.
inline constexpr uint32_t kRccMoscDis = 1u << 0;  // MOSCDIS [0], reset 1: main oscillator off
inline constexpr uint32_t kRccIoscDis = 1u << 1;  // IOSCDIS [1], reset 0: internal osc. on
inline constexpr uint32_t kRccOscSrcShift = 4;    // OSCSRC [5:4], reset 0x1 (PIOSC)
inline constexpr uint32_t kRccOscSrcMask = 0x3u << kRccOscSrcShift;
inline constexpr uint32_t kRccXtalShift = 6;  // XTAL [10:6], reset 0x0B (8 MHz)
inline constexpr uint32_t kRccXtalMask = 0x1Fu << kRccXtalShift;
inline constexpr uint32_t kRccBypass = 1u << 11;     // BYPASS [11], reset 1: PLL bypassed
inline constexpr uint32_t kRccPwrDn = 1u << 13;      // PWRDN [13], reset 1: PLL powered down
inline constexpr uint32_t kRccUseSysDiv = 1u << 22;  // USESYSDIV [22], reset 0
inline constexpr uint32_t kRccSysDivShift = 23;      // SYSDIV [26:23], reset 0xF
inline constexpr uint32_t kRccSysDivMask = 0xFu << kRccSysDivShift;

// RCC2 fields.
inline constexpr uint32_t kRcc2OscSrc2Shift = 4;  // OSCSRC2 [6:4], reset 0x1 (PIOSC)
inline constexpr uint32_t kRcc2OscSrc2Mask = 0x7u << kRcc2OscSrc2Shift;
inline constexpr uint32_t kRcc2Bypass2 = 1u << 11;     // BYPASS2 [11], reset 1
inline constexpr uint32_t kRcc2PwrDn2 = 1u << 13;      // PWRDN2 [13], reset 1
inline constexpr uint32_t kRcc2SysDiv2Lsb = 1u << 22;  // SYSDIV2LSB [22], reset 1
inline constexpr uint32_t kRcc2SysDiv2Shift = 23;      // SYSDIV2 [28:23], reset 0x0F
inline constexpr uint32_t kRcc2SysDiv2Mask = 0x3Fu << kRcc2SysDiv2Shift;
inline constexpr uint32_t kRcc2Div400 = 1u << 30;   // DIV400 [30], reset 0
inline constexpr uint32_t kRcc2UseRcc2 = 1u << 31;  // USERCC2 [31], reset 0

// Oscillator source codes (RCC.OSCSRC / RCC2.OSCSRC2).
inline constexpr uint32_t kOscMain = 0;
inline constexpr uint32_t kOscPiosc = 1;
inline constexpr uint32_t kOscPioscDiv4 = 2;
inline constexpr uint32_t kOscLfiosc = 3;
inline constexpr uint32_t kOsc32k = 7;  // RCC2 only

// Crystal codes (RCC.XTAL) of the bench's crystal.
inline constexpr uint32_t kXtal16MHz = 0x15;

inline constexpr uint32_t kPioscHz = 16000000;
inline constexpr uint32_t kLfioscHz = 30000;
inline constexpr uint32_t kHibernateOscHz = 32768;
inline constexpr uint32_t kPllHz = 400000000;  // the PLL output before its fixed divide-by-2
}  // namespace sysctl

// ---- GPIO port registers (offsets from the port base) ----------------------------------------
// Every register holds one bit per pin, pin n in bit n, and resets to 0 except where noted (and
// except the JTAG pins PC3:0, which come out of reset handed to the debug port).
namespace gpio {
inline constexpr uint32_t kData = 0x000;  // GPIODATA 0x000..0x3FC: address bits 9:2 mask the pins
inline constexpr uint32_t kDataAllPins = 0x3FC;  // the data address that reaches all eight pins
inline constexpr uint32_t kDir = 0x400;          // GPIODIR, 1 = output
inline constexpr uint32_t kAfsel = 0x420;        // GPIOAFSEL, 1 = peripheral-driven
inline constexpr uint32_t kDr2r = 0x500;         // GPIODR2R, 2 mA drive; reset 0xFF
inline constexpr uint32_t kDr4r = 0x504;         // GPIODR4R, 4 mA drive
inline constexpr uint32_t kDr8r = 0x508;         // GPIODR8R, 8 mA drive
inline constexpr uint32_t kOdr = 0x50C;          // GPIOODR, open drain
inline constexpr uint32_t kPur = 0x510;          // GPIOPUR, weak pull-up
inline constexpr uint32_t kPdr = 0x514;          // GPIOPDR, weak pull-down
inline constexpr uint32_t kSlr = 0x518;          // GPIOSLR, slew-rate control (8 mA only)
inline constexpr uint32_t kDen = 0x51C;          // GPIODEN, digital function on
inline constexpr uint32_t kAmsel = 0x528;        // GPIOAMSEL, analog function on
inline constexpr uint32_t kPctl = 0x52C;         // GPIOPCTL: PMCn [4n+3:4n], signal of pin n

inline constexpr uint32_t kPctlFieldWidth = 4;  // bits per pin in GPIOPCTL
inline constexpr uint32_t kPctlFieldMask = 0xF;
inline constexpr uint32_t kPctlLastShift = 28;  // the field of pin 7

// Pin n's bit in every port register.
inline constexpr uint32_t kPin0 = 1u << 0;
inline constexpr uint32_t kPin1 = 1u << 1;
inline constexpr uint32_t kPin2 = 1u << 2;
inline constexpr uint32_t kPin3 = 1u << 3;
inline constexpr uint32_t kPin4 = 1u << 4;
inline constexpr uint32_t kPin5 = 1u << 5;
inline constexpr uint32_t kPin6 = 1u << 6;
inline constexpr uint32_t kPin7 = 1u << 7;

// Port bases on the APB aperture, by port index A..F.
inline constexpr uint32_t kPortA = 0x40004000;
inline constexpr uint32_t kPortB = 0x40005000;
inline constexpr uint32_t kPortC = 0x40006000;
inline constexpr uint32_t kPortD = 0x40007000;
inline constexpr uint32_t kPortE = 0x40024000;
inline constexpr uint32_t kPortF = 0x40025000;
inline constexpr uint32_t kPortBase[] = {kPortA, kPortB, kPortC, kPortD, kPortE, kPortF};
inline constexpr uint32_t kPortCount = sizeof(kPortBase) / sizeof(kPortBase[0]);
inline constexpr uint32_t kPortIndexA = 0;
inline constexpr uint32_t kPortIndexC = 2;
inline constexpr uint32_t kPortIndexF = 5;
}  // namespace gpio

// ---- General-purpose timer registers (offsets) -----------------------------------------------
namespace timer {
inline constexpr uint32_t kTimer0 = 0x40030000;  // 16/32-bit Timer0 base

inline constexpr uint32_t kCfg = 0x000;       // GPTMCFG: GPTMCFG [2:0], reset 0
inline constexpr uint32_t kTamr = 0x004;      // GPTMTAMR, timer A mode; reset 0
inline constexpr uint32_t kTbmr = 0x008;      // GPTMTBMR, timer B mode; reset 0
inline constexpr uint32_t kCtl = 0x00C;       // GPTMCTL, control; reset 0
inline constexpr uint32_t kTailr = 0x028;     // GPTMTAILR, A load; reset 0xFFFFFFFF
inline constexpr uint32_t kTbilr = 0x02C;     // GPTMTBILR, B load; reset 0x0000FFFF
inline constexpr uint32_t kTamatchr = 0x030;  // GPTMTAMATCHR, A match; reset 0xFFFFFFFF
inline constexpr uint32_t kTbmatchr = 0x034;  // GPTMTBMATCHR, B match; reset 0x0000FFFF

// GPTMCFG values.
inline constexpr uint32_t kCfgSplit16 = 0x4;  // two 16-bit halves, A and B

// GPTMTnMR fields, the same in TAMR and TBMR.
inline constexpr uint32_t kModePeriodic = 0x2;    // TnMR [1:0], reset 0: periodic
inline constexpr uint32_t kModeAltPwm = 1u << 3;  // TnAMS [3], reset 0: PWM instead of capture

// GPTMCTL fields; the B bits are the A bits shifted left by 8.
inline constexpr uint32_t kCtlTaen = 1u << 0;     // TAEN [0], reset 0
inline constexpr uint32_t kCtlTapwml = 1u << 6;   // TAPWML [6], reset 0: A output inverted
inline constexpr uint32_t kCtlTben = 1u << 8;     // TBEN [8], reset 0
inline constexpr uint32_t kCtlTbpwml = 1u << 14;  // TBPWML [14], reset 0: B output inverted
}  // namespace timer

// ---- Quadrature encoder interface registers (offsets) ----------------------------------------
// Every QEI register resets to 0.
namespace qei {
inline constexpr uint32_t kQei1 = 0x4002D000;  // QEI1 base

inline constexpr uint32_t kCtl = 0x000;     // QEICTL, configuration
inline constexpr uint32_t kStat = 0x004;    // QEISTAT, status
inline constexpr uint32_t kPos = 0x008;     // QEIPOS, position counter
inline constexpr uint32_t kMaxPos = 0x00C;  // QEIMAXPOS, largest position
inline constexpr uint32_t kLoad = 0x010;    // QEILOAD, velocity period - 1
inline constexpr uint32_t kSpeed = 0x01C;   // QEISPEED, edges of the last velocity period

inline constexpr uint32_t kCtlEnable = 1u << 0;        // ENABLE [0]
inline constexpr uint32_t kCtlSwap = 1u << 1;          // SWAP [1]: exchange phases A and B
inline constexpr uint32_t kCtlSigMode = 1u << 2;       // SIGMODE [2]: 1 = clock/direction
inline constexpr uint32_t kCtlCapMode = 1u << 3;       // CAPMODE [3]: 1 = edges of both phases
inline constexpr uint32_t kCtlResMode = 1u << 4;       // RESMODE [4]: 1 = reset on index
inline constexpr uint32_t kCtlVelEn = 1u << 5;         // VELEN [5]: velocity capture on
inline constexpr uint32_t kCtlVelDivMask = 0x7u << 6;  // VELDIV [8:6]: divide by 2^VELDIV
inline constexpr uint32_t kCtlModeBits = kCtlSwap | kCtlSigMode | kCtlCapMode | kCtlResMode;

inline constexpr uint32_t kStatDirection = 1u << 1;  // DIRECTION [1]: 1 = counting backward
}  // namespace qei

// ---- UART registers (offsets) ----------------------------------------------------------------
namespace uart {
inline constexpr uint32_t kDr = 0x000;    // UARTDR: DATA [7:0], errors [11:8]; reset 0
inline constexpr uint32_t kEcr = 0x004;   // UARTRSR when read; any write (UARTECR) clears errors
inline constexpr uint32_t kFr = 0x018;    // UARTFR, flags; reset 0x00000090
inline constexpr uint32_t kIbrd = 0x024;  // UARTIBRD: DIVINT [15:0]; reset 0
inline constexpr uint32_t kFbrd = 0x028;  // UARTFBRD: DIVFRAC [5:0]; reset 0
inline constexpr uint32_t kLcrh = 0x02C;  // UARTLCRH, line control; reset 0
inline constexpr uint32_t kCtl = 0x030;   // UARTCTL, control; reset 0x00000300
inline constexpr uint32_t kIm = 0x038;    // UARTIM, interrupt mask; reset 0
inline constexpr uint32_t kRis = 0x03C;   // UARTRIS, raw interrupt status; reset 0
inline constexpr uint32_t kMis = 0x040;   // UARTMIS, masked interrupt status; reset 0
inline constexpr uint32_t kIcr = 0x044;   // UARTICR, write 1 to clear

inline constexpr uint32_t kFrBusy = 1u << 3;  // BUSY [3], reset 0
inline constexpr uint32_t kFrRxfe = 1u << 4;  // RXFE [4], reset 1: receive FIFO empty
inline constexpr uint32_t kFrTxff = 1u << 5;  // TXFF [5], reset 0: transmit FIFO full

inline constexpr uint32_t kLcrhFen = 1u << 4;      // FEN [4], reset 0: FIFOs on
inline constexpr uint32_t kLcrhWlen8 = 0x3u << 5;  // WLEN [6:5] = 0x3, reset 0: 8 bits
inline constexpr uint32_t kLcrh8N1 = kLcrhWlen8;   // 8 bits, PEN [1] = 0, STP2 [3] = 0

inline constexpr uint32_t kCtlUarten = 1u << 0;  // UARTEN [0], reset 0
inline constexpr uint32_t kCtlHse = 1u << 5;     // HSE [5], reset 0: 8x instead of 16x clock
inline constexpr uint32_t kCtlTxe = 1u << 8;     // TXE [8], reset 1
inline constexpr uint32_t kCtlRxe = 1u << 9;     // RXE [9], reset 1

// UARTIM / UARTRIS / UARTMIS / UARTICR sources.
inline constexpr uint32_t kIntRx = 1u << 4;  // RXIM [4], reset 0: receive FIFO at its level
inline constexpr uint32_t kIntRt = 1u << 6;  // RTIM [6], reset 0: receive timeout

inline constexpr uint32_t kUart0Base = 0x4000C000;
inline constexpr uint32_t kInstanceStride = 0x1000;  // UART0..UART7 follow each other
inline constexpr uint32_t kInstanceCount = 8;
}  // namespace uart

// ---- Core peripherals: SysTick, NVIC, SCB ----------------------------------------------------
namespace core {
inline constexpr uint32_t kStCtrl = 0xE000E010;     // STCTRL; reset 0x00000004
inline constexpr uint32_t kStReload = 0xE000E014;   // STRELOAD: RELOAD [23:0]; reset unknown
inline constexpr uint32_t kStCurrent = 0xE000E018;  // STCURRENT [23:0]; reset unknown, write clears

inline constexpr uint32_t kStCtrlEnable = 1u << 0;  // ENABLE [0], reset 0
inline constexpr uint32_t kStCtrlIntEn = 1u << 1;   // INTEN [1], reset 0
inline constexpr uint32_t kStCtrlClkSrc = 1u << 2;  // CLK_SRC [2], reset 1: the processor clock
inline constexpr uint32_t kStReloadMask = 0x00FFFFFF;

inline constexpr uint32_t kNvicIser0 = 0xE000E100;  // EN0..EN4: write 1 to enable; reset 0
inline constexpr uint32_t kNvicIpr0 = 0xE000E400;   // PRI0..PRI34: a byte per line; reset 0

inline constexpr uint32_t kShpr1 = 0xE000ED18;  // SYSPRI1..3: exceptions 4..15; reset 0
inline constexpr uint32_t kShcsr = 0xE000ED24;  // SYSHNDCTRL; reset 0
inline constexpr uint32_t kCpacr = 0xE000ED88;  // CPAC; reset 0

inline constexpr uint32_t kShcsrMemFaultEna = 1u << 16;     // MEM [16]; BUS [17], USAGE [18] follow
inline constexpr uint32_t kCpacrCp10Cp11Full = 0x00F00000;  // CP10 [21:20], CP11 [23:22] = 0x3

// Exception numbers with a meaning to the driver operations.
inline constexpr uint32_t kExcMemManage = 4;
inline constexpr uint32_t kExcUsageFault = 6;
inline constexpr uint32_t kExcSysTick = 15;
inline constexpr uint32_t kExcFirstIrq = 16;  // interrupt line 0
inline constexpr uint32_t kIrqLineCount = 139;
inline constexpr uint32_t kIrqUart0 = 5;  // UART0's interrupt line
}  // namespace core

}  // namespace tm4c123
