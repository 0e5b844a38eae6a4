// What the virtual chip's registers hold once motorctl's start-up has reached the idle loop: the
// same checks for the host build and for the ARM image in the emulator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "sim/chip/bench_wiring.h"
#include "sim/chip/chip.h"

// The registers checked, by their data-sheet addresses: written out here rather than taken from
// the firmware's map, so that a wrong address there shows up as a wrong value here.
namespace booted {
inline constexpr uint32_t kPortAAfsel = 0x40004420;      // GPIOAFSEL, port A
inline constexpr uint32_t kPortAPctl = 0x4000452C;       // GPIOPCTL, port A
inline constexpr uint32_t kPortCAfsel = 0x40006420;      // GPIOAFSEL, port C
inline constexpr uint32_t kPortCPur = 0x40006510;        // GPIOPUR, port C
inline constexpr uint32_t kPortCPctl = 0x4000652C;       // GPIOPCTL, port C
inline constexpr uint32_t kPortDDir = 0x40007400;        // GPIODIR, port D
inline constexpr uint32_t kPortDDen = 0x4000751C;        // GPIODEN, port D
inline constexpr uint32_t kPortFAfsel = 0x40025420;      // GPIOAFSEL, port F
inline constexpr uint32_t kPortFDen = 0x4002551C;        // GPIODEN, port F
inline constexpr uint32_t kPortFPctl = 0x4002552C;       // GPIOPCTL, port F
inline constexpr uint32_t kTimer0Cfg = 0x40030000;       // GPTMCFG
inline constexpr uint32_t kTimer0Tbmr = 0x40030008;      // GPTMTBMR
inline constexpr uint32_t kTimer0Ctl = 0x4003000C;       // GPTMCTL
inline constexpr uint32_t kTimer0Tbilr = 0x4003002C;     // GPTMTBILR
inline constexpr uint32_t kTimer0Tbmatchr = 0x40030034;  // GPTMTBMATCHR
inline constexpr uint32_t kQei1Ctl = 0x4002D000;         // QEICTL
inline constexpr uint32_t kQei1Pos = 0x4002D008;         // QEIPOS
inline constexpr uint32_t kQei1MaxPos = 0x4002D00C;      // QEIMAXPOS
inline constexpr uint32_t kQei1Load = 0x4002D010;        // QEILOAD
inline constexpr uint32_t kUart0Ibrd = 0x4000C024;       // UARTIBRD
inline constexpr uint32_t kUart0Fbrd = 0x4000C028;       // UARTFBRD
inline constexpr uint32_t kUart0Lcrh = 0x4000C02C;       // UARTLCRH
inline constexpr uint32_t kUart0Ctl = 0x4000C030;        // UARTCTL
inline constexpr uint32_t kUart0Im = 0x4000C038;         // UARTIM
inline constexpr uint32_t kStCtrl = 0xE000E010;          // STCTRL
inline constexpr uint32_t kStReload = 0xE000E014;        // STRELOAD
inline constexpr uint32_t kCpac = 0xE000ED88;            // CPAC
}  // namespace booted

inline void Expect_Booted_Registers(sim::chip::Chip& c) {
  EXPECT_EQ(c.system_clock_hz(), 57142857u);

  // PF1: timer output T0CCP1; Timer0 B as inverted PWM, load 1000, compare 0, running.
  EXPECT_EQ((c.read32(booted::kPortFPctl) >> 4) & 0xF, 7u);
  EXPECT_TRUE(c.read32(booted::kPortFAfsel) & 0x02);
  EXPECT_TRUE(c.read32(booted::kPortFDen) & 0x02);
  EXPECT_EQ(c.read32(booted::kTimer0Cfg), 4u);
  EXPECT_EQ(c.read32(booted::kTimer0Tbmr) & 0xF, 0x0Au);
  EXPECT_EQ(c.read32(booted::kTimer0Ctl) & 0x4101, 0x4100u);  // TBPWML, TBEN; timer A off
  EXPECT_EQ(c.read32(booted::kTimer0Tbilr), 1000u);
  EXPECT_EQ(c.read32(booted::kTimer0Tbmatchr), 0u);
  EXPECT_TRUE(sim::chip::BenchWiring(c).drive_running());
  EXPECT_TRUE(c.pwm_inverted());

  // Port D: PD2 and PD3 outputs, low; every other pin an input with its digital function off.
  EXPECT_EQ(c.read32(booted::kPortDDir), 0x0Cu);
  EXPECT_EQ(c.read32(booted::kPortDDen), 0x0Cu);
  EXPECT_FALSE(c.pin('D', 2));
  EXPECT_FALSE(c.pin('D', 3));

  // QEI1 on PC5/PC6 with pull-ups: both phases' edges, quadrature, no swap, reset at the
  // maximum only, velocity capture over one second of clock, position 0.
  EXPECT_EQ((c.read32(booted::kPortCPctl) >> 20) & 0xFF, 0x66u);
  EXPECT_EQ(c.read32(booted::kPortCAfsel) & 0x60, 0x60u);
  EXPECT_EQ(c.read32(booted::kPortCPur) & 0x60, 0x60u);
  EXPECT_EQ(c.read32(booted::kQei1Ctl) & 0x1FFF, 0x29u);
  EXPECT_EQ(c.read32(booted::kQei1MaxPos), 0xFFFFFFFFu);
  EXPECT_EQ(c.read32(booted::kQei1Load), 57142857u - 1);
  EXPECT_EQ(c.read32(booted::kQei1Pos), 0u);

  // UART0 on PA0/PA1 at 31 + 0/64 with 8N1 and FIFOs, RX and RX-timeout interrupts on.
  EXPECT_EQ(c.read32(booted::kPortAPctl) & 0xFF, 0x11u);
  EXPECT_EQ(c.read32(booted::kPortAAfsel) & 0x03, 0x03u);
  EXPECT_EQ(c.read32(booted::kUart0Ibrd), 31u);
  EXPECT_EQ(c.read32(booted::kUart0Fbrd), 0u);
  EXPECT_EQ(c.read32(booted::kUart0Lcrh), 0x70u);
  EXPECT_EQ(c.read32(booted::kUart0Ctl) & 0x321, 0x301u);
  EXPECT_EQ(c.read32(booted::kUart0Im), 0x50u);

  // Interrupts: UART0 (line 5) enabled at 0x20, SysTick at 0 with reload 285,713, counting the
  // processor clock with its interrupt; FPU open; interrupts unmasked.
  EXPECT_TRUE(c.irq_enabled(5));
  EXPECT_EQ(c.exception_priority(21), 0x20);
  EXPECT_EQ(c.exception_priority(15), 0x00);
  EXPECT_EQ(c.read32(booted::kStReload), 285713u);
  EXPECT_EQ(c.read32(booted::kStCtrl) & 0x7, 0x7u);
  EXPECT_EQ(c.read32(booted::kCpac) & 0x00F00000, 0x00F00000u);
  EXPECT_FALSE(c.primask());
}
