// The host machine takes exceptions as the core does: by priority when several are pending, and
// a handler pre-empted by a pending exception of strictly higher priority.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/cpu.h"
#include "board/hw_register.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/chip/chip.h"

namespace {

constexpr uint32_t kStCtrl = 0xE000E010;
constexpr uint32_t kStReload = 0xE000E014;
constexpr uint32_t kStCurrent = 0xE000E018;
constexpr uint32_t kIser0 = 0xE000E100;
constexpr uint32_t kIspr0 = 0xE000E200;
constexpr uint32_t kIpr1 = 0xE000E404;   // line 5's byte is the second
constexpr uint32_t kShpr3 = 0xE000ED20;  // SysTick's byte is the fourth
constexpr uint32_t kUartLine = 5;
constexpr uint32_t kPeriod = 2000;
// The UART handler's register reads, 4 clocks each: long enough for a SysTick to fall due in
// it, short of a whole period.
constexpr int kUartHandlerReads = 400;

std::vector<std::string> g_order;
uint8_t g_systick_priority = 0;
uint8_t g_uart_priority = 0;

int Main() {
  hw_write32(kShpr3, uint32_t{g_systick_priority} << 24);
  hw_write32(kIpr1, uint32_t{g_uart_priority} << 8);
  hw_write32(kIser0, 1u << kUartLine);
  hw_write32(kStReload, kPeriod - 1);
  hw_write32(kStCurrent, 0);
  hw_write32(kStCtrl, 0x7);  // processor clock, interrupt, enable
  for (;;) cpu_idle_point();
}

void SysTick_Handler() {
  g_order.push_back("tick");
}

void Uart_Handler() {
  g_order.push_back("uart in");
  for (int i = 0; i < kUartHandlerReads; ++i) (void)hw_read32(kStCurrent);
  g_order.push_back("uart out");
}

void No_Start_Values() {}

struct PriorityCase {
  const char* name;
  uint8_t systick, uart;
  std::vector<std::string> both_pending;     // SysTick and the UART line pending at once
  std::vector<std::string> tick_in_handler;  // SysTick falls due in the UART handler
};

void PrintTo(const PriorityCase& c, std::ostream* os) {
  *os << c.name;
}

class HostExceptionsTest : public ::testing::TestWithParam<PriorityCase> {
 protected:
  void SetUp() override {
    g_order.clear();
    g_systick_priority = GetParam().systick;
    g_uart_priority = GetParam().uart;
    machine.boot();
  }
  sim::chip::Chip& chip() { return machine.chip(); }

  sim::bench::HostMachine machine{
      sim::bench::FirmwareImage{Main, SysTick_Handler, Uart_Handler, {}, No_Start_Values}};
};

TEST_P(HostExceptionsTest, BothPendingTheHigherPriorityRunsFirst) {
  chip().set_primask(true);
  machine.run(chip().clocks_to_next_systick() + 10);
  chip().write32(kIspr0, 1u << kUartLine);
  ASSERT_TRUE(chip().systick_pending());
  chip().set_primask(false);
  machine.run(1);
  EXPECT_EQ(g_order, GetParam().both_pending);
}

TEST_P(HostExceptionsTest, AHigherPrioritySysTickPreemptsTheUartHandler) {
  machine.run(chip().clocks_to_next_systick() - 100);
  ASSERT_TRUE(g_order.empty());
  chip().write32(kIspr0, 1u << kUartLine);
  machine.run(50);
  EXPECT_EQ(g_order, GetParam().tick_in_handler);
}

INSTANTIATE_TEST_SUITE_P(
    Priorities, HostExceptionsTest,
    ::testing::Values(
        PriorityCase{"SysTickHigher",
                     0x00,
                     0x20,
                     {"tick", "uart in", "uart out"},
                     {"uart in", "tick", "uart out"}},
        PriorityCase{"UartHigher",
                     0x40,
                     0x20,
                     {"uart in", "uart out", "tick"},
                     {"uart in", "uart out", "tick"}},
        // Equal priorities: the lower exception number first, and no pre-emption.
        PriorityCase{
            "Equal", 0x20, 0x20, {"tick", "uart in", "uart out"}, {"uart in", "uart out", "tick"}}),
    [](const ::testing::TestParamInfo<PriorityCase>& info) { return info.param.name; });

}  // namespace
