// Exception priorities, enables, the global mask, the FPU, and SysTick.
#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "bound_chip.h"

namespace chip_test {
namespace {

constexpr uint32_t kStCtrl = 0xE000E010;
constexpr uint32_t kStReload = 0xE000E014;
constexpr uint32_t kStCurrent = 0xE000E018;
constexpr uint32_t kIser0 = 0xE000E100;
constexpr uint32_t kIspr0 = 0xE000E200;
constexpr uint32_t kIpr1 = 0xE000E404;  // lines 4..7, a byte each
constexpr uint32_t kShcsr = 0xE000ED24;
constexpr uint32_t kCpacr = 0xE000ED88;

class InterruptTest : public BoundChip {};

struct PriorityCase {
  uint32_t exception;
  uint8_t written;
  uint8_t kept;
};

class PriorityTest : public InterruptTest, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(PriorityTest, KeepsTheUpperThreeBitsInTheExceptionsByte) {
  const PriorityCase c = GetParam();
  // A neighbour sharing the register word must keep its priority.
  const uint32_t neighbour = (c.exception & 3) == 0 ? c.exception + 1 : c.exception - 1;
  IntPrioritySet(neighbour, 0xA0);
  IntPrioritySet(c.exception, c.written);
  EXPECT_EQ(chip.exception_priority(c.exception), c.kept);
  EXPECT_EQ(chip.exception_priority(neighbour), 0xA0);
}

INSTANTIATE_TEST_SUITE_P(Exceptions, PriorityTest,
                         ::testing::Values(PriorityCase{periph::kExcSysTick, 0x00, 0x00},
                                           PriorityCase{periph::kExcSysTick, 0xFF, 0xE0},
                                           PriorityCase{periph::kExcUart0, 0x20, 0x20},
                                           PriorityCase{periph::kExcUart0, 0x3F, 0x20},
                                           PriorityCase{5, 0x60, 0x60},      // bus fault
                                           PriorityCase{154, 0xE1, 0xE0}));  // last line

TEST_F(InterruptTest, PriorityByteOfTheUart0LineIsAByteOfIpr1) {
  IntPrioritySet(periph::kExcUart0, 0x20);
  EXPECT_EQ(reg(kIpr1), 0x00002000u);
  EXPECT_EQ(chip.read(kIpr1 + 1, 1), 0x20u);
  chip.write(kIpr1 + 1, 0xFF, 1);  // a byte store, as a compiler might emit
  EXPECT_EQ(chip.exception_priority(periph::kExcUart0), 0xE0);
}

TEST_F(InterruptTest, EnableTable) {
  IntEnable(periph::kExcUart0);
  EXPECT_EQ(reg(kIser0), 1u << 5);
  EXPECT_TRUE(chip.irq_enabled(5));
  IntEnable(16 + 33);
  EXPECT_EQ(reg(kIser0 + 4), 1u << 1);
  EXPECT_EQ(reg(kIser0), 1u << 5) << "ISER is write-one-to-set";

  IntEnable(periph::kExcSysTick);
  EXPECT_EQ(reg(kStCtrl) & 0x2, 0x2u);

  IntEnable(4);
  IntEnable(6);
  EXPECT_EQ(reg(kShcsr), (1u << 16) | (1u << 18));
}

TEST_F(InterruptTest, MasterEnableClearsPrimaskAndFpuGetsFullAccess) {
  chip.set_primask(true);
  IntMasterEnable();
  EXPECT_FALSE(chip.primask());
  FPUEnable();
  EXPECT_EQ(reg(kCpacr), 0x00F00000u);
}

class SysTickPeriodTest : public InterruptTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SysTickPeriodTest, ReloadIsPeriodMinusOneAndWrapsEveryPeriod) {
  const uint32_t period = GetParam();
  SysTickPeriodSet(period);
  EXPECT_EQ(reg(kStReload), period - 1);
  EXPECT_EQ(SysTickPeriodGet(), period);
  SysTickIntEnable();
  chip.write32(kStCurrent, 0);
  SysTickEnable();
  EXPECT_EQ(reg(kStCtrl) & 0x7, 0x7u);

  // The counter loads on the first clock after the clear and counts down to the first wrap;
  // from there it wraps every period.
  const uint64_t first = chip.clocks_to_next_systick();
  chip.advance(first - 1);
  EXPECT_FALSE(chip.systick_pending());
  chip.advance(1);
  EXPECT_TRUE(chip.systick_pending());
  EXPECT_EQ(reg(kStCtrl) & (1u << 16), 1u << 16) << "COUNT";
  EXPECT_EQ(reg(kStCtrl) & (1u << 16), 0u) << "reading CTRL cleared COUNT";
  chip.clear_systick_pending();
  EXPECT_EQ(chip.clocks_to_next_systick(), period);
  chip.advance(period);
  EXPECT_TRUE(chip.systick_pending());
  EXPECT_EQ(chip.systick_wraps(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Periods, SysTickPeriodTest,
                         ::testing::Values(285714u, 800000u, 16u, 0x1000000u));

// Without CLK_SRC it counts the internal oscillator divided by 4: at the reset clock of 16 MHz,
// one count every 4 processor clocks.
TEST_F(InterruptTest, SysTickOnTheAlternateClock) {
  chip.write32(kStReload, 99);
  chip.write32(kStCurrent, 0);
  chip.write32(kStCtrl, 0x3);
  EXPECT_EQ(chip.clocks_to_next_systick(), 400u);
  chip.advance(399);
  EXPECT_FALSE(chip.systick_pending());
  chip.advance(1);
  EXPECT_TRUE(chip.systick_pending());
}

// Out of reset the counter holds an arbitrary value; setting the period clears it, so the first
// tick comes one period after the enable and not after whatever the counter held.
TEST_F(InterruptTest, SettingThePeriodClearsTheCounterSoTheFirstTickIsOnePeriodAway) {
  ASSERT_GT(reg(kStCurrent), 285714u) << "the model's reset value shows nothing";
  chip.write32(kStReload, 285713);
  chip.write32(kStCtrl, 0x7);
  EXPECT_EQ(chip.clocks_to_next_systick(), reg(kStCurrent)) << "reload alone: a late first tick";
  chip.write32(kStCtrl, 0);
  SysTickPeriodSet(285714);
  EXPECT_EQ(reg(kStCurrent), 0u);
  SysTickIntEnable();
  SysTickEnable();
  // One period from the clear, less the few clocks the driver calls took since.
  EXPECT_LE(chip.clocks_to_next_systick(), 285714u);
  EXPECT_GT(chip.clocks_to_next_systick(), 285700u);
}

TEST_F(InterruptTest, SysTickStoppedNeverWraps) {
  SysTickPeriodSet(1000);
  EXPECT_EQ(chip.clocks_to_next_systick(), UINT64_MAX);
  chip.advance(5000);
  EXPECT_FALSE(chip.systick_pending());
}

TEST_F(InterruptTest, SoftwarePendingLineClearsOnHandlerEntry) {
  chip.write32(kIspr0, 1u << 7);  // line 7
  EXPECT_TRUE(chip.irq_pending(7));
  chip.clear_irq_pending(7);
  EXPECT_FALSE(chip.irq_pending(7));
}

}  // namespace
}  // namespace chip_test
