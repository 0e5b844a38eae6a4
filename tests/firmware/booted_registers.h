// What the virtual chip's registers hold once motorctl's start-up has reached the idle loop: the
// same checks for the host build and for the ARM image in the emulator.
#pragma once

#include <gtest/gtest.h>

#include "sim/chip/chip.h"

inline void Expect_Booted_Registers(sim::chip::Chip& c) {
  EXPECT_EQ(c.system_clock_hz(), 57142857u);

  // PF1: timer output T0CCP1; Timer0 B as inverted PWM, load 1000, compare 0, running.
  EXPECT_EQ((c.read32(0x4002552C) >> 4) & 0xF, 7u);
  EXPECT_TRUE(c.read32(0x40025420) & 0x02);
  EXPECT_TRUE(c.read32(0x4002551C) & 0x02);
  EXPECT_EQ(c.read32(0x40030000), 4u);
  EXPECT_EQ(c.read32(0x40030008) & 0xF, 0x0Au);
  EXPECT_EQ(c.read32(0x4003000C) & 0x4101, 0x4100u);  // TBPWML, TBEN; timer A off
  EXPECT_EQ(c.read32(0x4003002C), 1000u);
  EXPECT_EQ(c.read32(0x40030034), 0u);
  EXPECT_TRUE(c.pwm_running());
  EXPECT_TRUE(c.pwm_inverted());

  // Port D: PD2 and PD3 outputs, low; every other pin an input with its digital function off.
  EXPECT_EQ(c.read32(0x40007400), 0x0Cu);
  EXPECT_EQ(c.read32(0x4000751C), 0x0Cu);
  EXPECT_FALSE(c.pin('D', 2));
  EXPECT_FALSE(c.pin('D', 3));

  // QEI1 on PC5/PC6 with pull-ups: both phases' edges, quadrature, no swap, reset at the
  // maximum only, velocity capture over one second of clock, position 0.
  EXPECT_EQ((c.read32(0x4000652C) >> 20) & 0xFF, 0x66u);
  EXPECT_EQ(c.read32(0x40006420) & 0x60, 0x60u);
  EXPECT_EQ(c.read32(0x40006510) & 0x60, 0x60u);
  EXPECT_EQ(c.read32(0x4002D000) & 0x1FFF, 0x29u);
  EXPECT_EQ(c.read32(0x4002D00C), 0xFFFFFFFFu);
  EXPECT_EQ(c.read32(0x4002D010), 57142857u - 1);
  EXPECT_EQ(c.read32(0x4002D008), 0u);

  // UART0 on PA0/PA1 at 31 + 0/64 with 8N1 and FIFOs, RX and RX-timeout interrupts on.
  EXPECT_EQ(c.read32(0x4000452C) & 0xFF, 0x11u);
  EXPECT_EQ(c.read32(0x40004420) & 0x03, 0x03u);
  EXPECT_EQ(c.read32(0x4000C024), 31u);
  EXPECT_EQ(c.read32(0x4000C028), 0u);
  EXPECT_EQ(c.read32(0x4000C02C), 0x70u);
  EXPECT_EQ(c.read32(0x4000C030) & 0x321, 0x301u);
  EXPECT_EQ(c.read32(0x4000C038), 0x50u);

  // Interrupts: UART0 (line 5) enabled at 0x20, SysTick at 0 with reload 285,713, counting the
  // processor clock with its interrupt; FPU open; interrupts unmasked.
  EXPECT_TRUE(c.irq_enabled(5));
  EXPECT_EQ(c.exception_priority(21), 0x20);
  EXPECT_EQ(c.exception_priority(15), 0x00);
  EXPECT_EQ(c.read32(0xE000E014), 285713u);
  EXPECT_EQ(c.read32(0xE000E010) & 0x7, 0x7u);
  EXPECT_EQ(c.read32(0xE000ED88) & 0x00F00000, 0x00F00000u);
  EXPECT_FALSE(c.primask());
}
