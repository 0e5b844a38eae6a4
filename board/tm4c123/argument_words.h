// The packed words the driver operations take as arguments: how each is built and, next to it,
// how the operation takes it apart. board/peripherals.h builds the bench's words with these
// helpers; board/tm4c123/ decodes them with the matching ones.
#pragma once

#include <cstdint>

#include "board/tm4c123/registers.h"

namespace tm4c123 {

// ---- Peripheral codes (SysCtlPeripheralEnable) -----------------------------------------------
// Bits 31:28: the legacy gating register RCGC0..RCGC2; bits 15:0, shifted left by bits 23:16:
// the peripheral's bits in it.
namespace sysctl {
constexpr uint32_t peripheral_code(uint32_t rcgc_index, uint32_t bit) {
  return (rcgc_index << 28) | (((bit / 16) * 16) << 16) | (1u << (bit % 16));
}
constexpr uint32_t peripheral_rcgc_index(uint32_t code) {
  return code >> 28;
}
constexpr uint32_t peripheral_shift(uint32_t code) {
  return (code >> 16) & 0xFF;
}
constexpr uint32_t peripheral_bits(uint32_t code) {
  return code & 0xFFFF;
}

// ---- Clock configuration words (SysCtlClockSet) ----------------------------------------------
// The word carries the RCC and RCC2 fields in their register positions.

// Main oscillator with the crystal `xtal_code` (RCC.XTAL), PLL on, its 400 MHz output divided by
// `divisor` (RCC2.SYSDIV2 with SYSDIV2LSB, DIV400 set).
constexpr uint32_t clock_word_pll400(uint32_t xtal_code, uint32_t divisor) {
  return kRcc2UseRcc2 | kRcc2Div400 | (((divisor - 1) >> 1) << kRcc2SysDiv2Shift) |
         (((divisor - 1) & 1u) != 0 ? kRcc2SysDiv2Lsb : 0u) | (xtal_code << kRccXtalShift) |
         (kOscMain << kRccOscSrcShift);
}
constexpr uint32_t clock_word_source(uint32_t word) {
  return (word & kRccOscSrcMask) >> kRccOscSrcShift;
}
}  // namespace sysctl

// ---- Pin configuration words (GPIOPinConfigure) ----------------------------------------------
// Bits 23:16: the port index; bits 15:8: the pin's field position in GPIOPCTL; bits 7:0: the
// signal code (PMCn) the pin takes.
namespace gpio {
constexpr uint32_t pin_config(uint32_t port_index, uint32_t pin, uint32_t signal) {
  return (port_index << 16) | ((pin * kPctlFieldWidth) << 8) | signal;
}
constexpr uint32_t pin_config_port(uint32_t word) {
  return (word >> 16) & 0xFF;
}
constexpr uint32_t pin_config_shift(uint32_t word) {
  return (word >> 8) & 0xFF;
}
constexpr uint32_t pin_config_signal(uint32_t word) {
  return word & kPctlFieldMask;
}
}  // namespace gpio

// ---- Timer configuration words (TimerConfigure) and selectors ----------------------------------
namespace timer {
// Bits 31:24: GPTMCFG; bits 15:8: GPTMTBMR; bits 7:0: GPTMTAMR.
constexpr uint32_t config_word(uint32_t cfg, uint32_t tamr, uint32_t tbmr) {
  return (cfg << 24) | (tbmr << 8) | tamr;
}
constexpr uint32_t config_cfg(uint32_t word) {
  return word >> 24;
}
constexpr uint32_t config_tamr(uint32_t word) {
  return word & 0xFF;
}
constexpr uint32_t config_tbmr(uint32_t word) {
  return (word >> 8) & 0xFF;
}

// The timer selector picks timer A, B or both. It is also a mask over the GPTMCTL bits that come
// in A/B pairs (A in bits 7:0, B in bits 15:8).
inline constexpr uint32_t kTimerA = 0x00FF;
inline constexpr uint32_t kTimerB = 0xFF00;
inline constexpr uint32_t kTimerBoth = kTimerA | kTimerB;
}  // namespace timer

// Each decoder gives back what its builder packed.
static_assert(sysctl::peripheral_rcgc_index(sysctl::peripheral_code(2, 5)) == 2 &&
              (sysctl::peripheral_bits(sysctl::peripheral_code(1, 16))
               << sysctl::peripheral_shift(sysctl::peripheral_code(1, 16))) == 1u << 16);
static_assert(sysctl::clock_word_source(sysctl::clock_word_pll400(sysctl::kXtal16MHz, 7)) ==
              sysctl::kOscMain);
static_assert(gpio::pin_config_port(gpio::pin_config(5, 7, 0xF)) == 5 &&
              gpio::pin_config_shift(gpio::pin_config(5, 7, 0xF)) == gpio::kPctlLastShift &&
              gpio::pin_config_signal(gpio::pin_config(5, 7, 0xF)) == 0xF);
static_assert(timer::config_cfg(timer::config_word(0x4, 0x12, 0x0A)) == 0x4 &&
              timer::config_tamr(timer::config_word(0x4, 0x12, 0x0A)) == 0x12 &&
              timer::config_tbmr(timer::config_word(0x4, 0x12, 0x0A)) == 0x0A);

}  // namespace tm4c123
