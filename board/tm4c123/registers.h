// Register addresses and fields of the TM4C123 peripherals the driver operations program.
//
// Addresses are absolute for the single-instance blocks (system control, core peripherals) and
// offsets from the block base for the multi-instance ones (GPIO ports, timers, QEI, UART), because
// their driver operations receive the base address from the caller.
#pragma once

#include <cstdint>

namespace tm4c123 {

// ---- System control (base 0x400FE000) ---------------------------------------------------------
namespace sysctl {
inline constexpr uint32_t kRis = 0x400FE050;       // raw interrupt status
inline constexpr uint32_t kMisc = 0x400FE058;      // masked status; write 1 to clear
inline constexpr uint32_t kRcc = 0x400FE060;       // run-mode clock configuration
inline constexpr uint32_t kRcc2 = 0x400FE070;      // extended run-mode clock configuration
inline constexpr uint32_t kRcgc0 = 0x400FE100;     // legacy clock gating 0; 1 and 2 follow
inline constexpr uint32_t kPllStat = 0x400FE168;   // PLL status
inline constexpr uint32_t kRcgcUart = 0x400FE618;  // run-mode clock gating, one bit per UART

inline constexpr uint32_t kRisPllLock = 1u << 6;      // RIS.PLLLRIS / MISC.PLLLMIS
inline constexpr uint32_t kRisMoscPowerUp = 1u << 8;  // RIS.MOSCPUPRIS / MISC.MOSCPUPMIS
inline constexpr uint32_t kPllStatLock = 1u << 0;

// RCC fields.
inline constexpr uint32_t kRccMoscDis = 1u << 0;
inline constexpr uint32_t kRccIoscDis = 1u << 1;
inline constexpr uint32_t kRccOscSrcShift = 4;
inline constexpr uint32_t kRccOscSrcMask = 0x3u << kRccOscSrcShift;
inline constexpr uint32_t kRccXtalShift = 6;
inline constexpr uint32_t kRccXtalMask = 0x1Fu << kRccXtalShift;
inline constexpr uint32_t kRccBypass = 1u << 11;
inline constexpr uint32_t kRccPwrDn = 1u << 13;
inline constexpr uint32_t kRccUseSysDiv = 1u << 22;
inline constexpr uint32_t kRccSysDivShift = 23;
inline constexpr uint32_t kRccSysDivMask = 0xFu << kRccSysDivShift;

// RCC2 fields.
inline constexpr uint32_t kRcc2OscSrc2Shift = 4;
inline constexpr uint32_t kRcc2OscSrc2Mask = 0x7u << kRcc2OscSrc2Shift;
inline constexpr uint32_t kRcc2Bypass2 = 1u << 11;
inline constexpr uint32_t kRcc2PwrDn2 = 1u << 13;
inline constexpr uint32_t kRcc2SysDiv2Lsb = 1u << 22;
inline constexpr uint32_t kRcc2SysDiv2Shift = 23;
inline constexpr uint32_t kRcc2SysDiv2Mask = 0x3Fu << kRcc2SysDiv2Shift;
inline constexpr uint32_t kRcc2Div400 = 1u << 30;
inline constexpr uint32_t kRcc2UseRcc2 = 1u << 31;

// Oscillator source codes (RCC.OSCSRC / RCC2.OSCSRC2).
inline constexpr uint32_t kOscMain = 0;
inline constexpr uint32_t kOscPiosc = 1;
inline constexpr uint32_t kOscPioscDiv4 = 2;
inline constexpr uint32_t kOscLfiosc = 3;
inline constexpr uint32_t kOsc32k = 7;  // RCC2 only

inline constexpr uint32_t kPioscHz = 16000000;
inline constexpr uint32_t kLfioscHz = 30000;
inline constexpr uint32_t kHibernateOscHz = 32768;
inline constexpr uint32_t kPllHz = 400000000;  // the PLL output before its fixed divide-by-2
}  // namespace sysctl

// ---- GPIO port registers (offsets from the port base) ----------------------------------------
namespace gpio {
inline constexpr uint32_t kData = 0x000;  // 0x000..0x3FC: address bits 9:2 select the pins
inline constexpr uint32_t kDir = 0x400;
inline constexpr uint32_t kAfsel = 0x420;
inline constexpr uint32_t kDr2r = 0x500;
inline constexpr uint32_t kDr4r = 0x504;
inline constexpr uint32_t kDr8r = 0x508;
inline constexpr uint32_t kOdr = 0x50C;
inline constexpr uint32_t kPur = 0x510;
inline constexpr uint32_t kPdr = 0x514;
inline constexpr uint32_t kSlr = 0x518;
inline constexpr uint32_t kDen = 0x51C;
inline constexpr uint32_t kAmsel = 0x528;
inline constexpr uint32_t kPctl = 0x52C;

// Port bases on the APB aperture, by port index A..F.
inline constexpr uint32_t kPortBase[] = {0x40004000, 0x40005000, 0x40006000,
                                         0x40007000, 0x40024000, 0x40025000};
inline constexpr uint32_t kPortCount = sizeof(kPortBase) / sizeof(kPortBase[0]);
}  // namespace gpio

// ---- General-purpose timer registers (offsets) -----------------------------------------------
namespace timer {
inline constexpr uint32_t kCfg = 0x000;
inline constexpr uint32_t kTamr = 0x004;
inline constexpr uint32_t kTbmr = 0x008;
inline constexpr uint32_t kCtl = 0x00C;
inline constexpr uint32_t kTailr = 0x028;
inline constexpr uint32_t kTbilr = 0x02C;
inline constexpr uint32_t kTamatchr = 0x030;
inline constexpr uint32_t kTbmatchr = 0x034;

inline constexpr uint32_t kCtlTaen = 1u << 0;
inline constexpr uint32_t kCtlTapwml = 1u << 6;
inline constexpr uint32_t kCtlTben = 1u << 8;
inline constexpr uint32_t kCtlTbpwml = 1u << 14;

// The timer selector argument: 0x00FF picks timer A, 0xFF00 timer B, 0xFFFF both.
inline constexpr uint32_t kSelectA = 0x00FF;
inline constexpr uint32_t kSelectB = 0xFF00;
}  // namespace timer

// ---- Quadrature encoder interface registers (offsets) ----------------------------------------
namespace qei {
inline constexpr uint32_t kCtl = 0x000;
inline constexpr uint32_t kStat = 0x004;
inline constexpr uint32_t kPos = 0x008;
inline constexpr uint32_t kMaxPos = 0x00C;
inline constexpr uint32_t kLoad = 0x010;
inline constexpr uint32_t kSpeed = 0x01C;

inline constexpr uint32_t kCtlEnable = 1u << 0;
inline constexpr uint32_t kCtlSwap = 1u << 1;
inline constexpr uint32_t kCtlSigMode = 1u << 2;
inline constexpr uint32_t kCtlCapMode = 1u << 3;
inline constexpr uint32_t kCtlResMode = 1u << 4;
inline constexpr uint32_t kCtlVelEn = 1u << 5;
inline constexpr uint32_t kCtlVelDivMask = 0x7u << 6;
inline constexpr uint32_t kCtlModeBits = kCtlSwap | kCtlSigMode | kCtlCapMode | kCtlResMode;

inline constexpr uint32_t kStatDirection = 1u << 1;  // 1 = counting backward
}  // namespace qei

// ---- UART registers (offsets) ----------------------------------------------------------------
namespace uart {
inline constexpr uint32_t kDr = 0x000;
inline constexpr uint32_t kEcr = 0x004;  // RSR when read; any write clears the error flags
inline constexpr uint32_t kFr = 0x018;
inline constexpr uint32_t kIbrd = 0x024;
inline constexpr uint32_t kFbrd = 0x028;
inline constexpr uint32_t kLcrh = 0x02C;
inline constexpr uint32_t kCtl = 0x030;
inline constexpr uint32_t kIm = 0x038;
inline constexpr uint32_t kRis = 0x03C;
inline constexpr uint32_t kMis = 0x040;
inline constexpr uint32_t kIcr = 0x044;

inline constexpr uint32_t kFrBusy = 1u << 3;
inline constexpr uint32_t kFrRxfe = 1u << 4;
inline constexpr uint32_t kFrTxff = 1u << 5;

inline constexpr uint32_t kLcrhFen = 1u << 4;

inline constexpr uint32_t kCtlUarten = 1u << 0;
inline constexpr uint32_t kCtlHse = 1u << 5;
inline constexpr uint32_t kCtlTxe = 1u << 8;
inline constexpr uint32_t kCtlRxe = 1u << 9;

inline constexpr uint32_t kUart0Base = 0x4000C000;
inline constexpr uint32_t kInstanceStride = 0x1000;  // UART0..UART7 follow each other
inline constexpr uint32_t kInstanceCount = 8;
}  // namespace uart

// ---- Core peripherals: SysTick, NVIC, SCB ----------------------------------------------------
namespace core {
inline constexpr uint32_t kStCtrl = 0xE000E010;
inline constexpr uint32_t kStReload = 0xE000E014;
inline constexpr uint32_t kStCurrent = 0xE000E018;

inline constexpr uint32_t kStCtrlEnable = 1u << 0;
inline constexpr uint32_t kStCtrlIntEn = 1u << 1;
inline constexpr uint32_t kStCtrlClkSrc = 1u << 2;  // count the processor clock
inline constexpr uint32_t kStReloadMask = 0x00FFFFFF;

inline constexpr uint32_t kNvicIser0 = 0xE000E100;
inline constexpr uint32_t kNvicIpr0 = 0xE000E400;

inline constexpr uint32_t kShpr1 = 0xE000ED18;  // priorities of exceptions 4..7
inline constexpr uint32_t kShcsr = 0xE000ED24;
inline constexpr uint32_t kCpacr = 0xE000ED88;

inline constexpr uint32_t kShcsrMemFaultEna = 1u << 16;  // bus fault 17, usage fault 18 follow
inline constexpr uint32_t kCpacrCp10Cp11Full = 0x00F00000;

// Exception numbers with a meaning to the driver operations.
inline constexpr uint32_t kExcMemManage = 4;
inline constexpr uint32_t kExcUsageFault = 6;
inline constexpr uint32_t kExcSysTick = 15;
inline constexpr uint32_t kExcFirstIrq = 16;  // interrupt line 0
inline constexpr uint32_t kIrqLineCount = 139;
}  // namespace core

}  // namespace tm4c123
