// Start-up on the virtual chip: what the registers hold once main reaches its idle loop, and the
// order of the steps where the registers show it.
#include <gtest/gtest.h>

#include "board/driver_ops.h"
#include "core/Systick.h"
#include "estimation/estimator.h"
#include "tests/firmware/motorctl_host.h"

namespace {

using StartUp = MotorctlTest;

constexpr uint32_t kRcc = 0x400FE060, kRcc2 = 0x400FE070;

TEST_F(StartUp, RegistersAfterStartUp) {
  Boot();
  sim::chip::Chip& c = chip();
  EXPECT_EQ(c.system_clock_hz(), 57142857u);
  EXPECT_EQ(SysCtlClockGet(), 57142857u);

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

TEST_F(StartUp, ClockIsSetBeforeAnyPeripheralIsConfigured) {
  chip().set_access_log(true);
  Boot();
  const auto& log = chip().access_log();
  size_t last_clock_write = 0, first_gate_write = log.size();
  for (size_t n = 0; n < log.size(); n++) {
    if (!log[n].write) continue;
    if (log[n].address == kRcc || log[n].address == kRcc2) last_clock_write = n;
    const bool gating = (log[n].address >= 0x400FE100 && log[n].address <= 0x400FE108) ||
                        (log[n].address >= 0x400FE600 && log[n].address < 0x400FE700);
    if (gating && first_gate_write == log.size()) first_gate_write = n;
  }
  EXPECT_LT(last_clock_write, first_gate_write);
}

TEST_F(StartUp, StartUpTestsForZeroTheTickForOne) {
  struct Case {
    uint8_t velocity_position;
    double theta0, trace;
    int32_t moved_frequency;  // the velocity loop writes Frequency on its first tick
  };
  const Case cases[] = {{0, -0.63, 4000.0, 5}, {1, -1.0, 6000.0, 0}, {2, -1.0, 6000.0, 5}};
  for (const Case& c : cases) {
    machine.reset();
    Velocity_Position = c.velocity_position;  // a changed start value
    Boot();
    // The estimator's start values are in place before the first tick.
    EXPECT_EQ(theta[0][0], c.theta0);
    EXPECT_EQ(trace_P, c.trace);
    EXPECT_EQ(machine.ticks(), 0u);
    Encoder(5, 1, 0);
    Ticks(1);
    EXPECT_EQ(Frequency, c.moved_frequency);
  }
}

}  // namespace
