// Timer0 configuration through the driver operations, and the PWM the motor drive sees on PF1.
#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "bound_chip.h"
#include "sim/chip/bench_wiring.h"

namespace chip_test {
namespace {

constexpr uint32_t kBase = periph::kTimer0Base;
constexpr uint32_t kCfg = 0x000;
constexpr uint32_t kTamr = 0x004;
constexpr uint32_t kTbmr = 0x008;
constexpr uint32_t kCtl = 0x00C;
constexpr uint32_t kImr = 0x018;
constexpr uint32_t kIcr = 0x024;
constexpr uint32_t kTailr = 0x028;
constexpr uint32_t kTbilr = 0x02C;
constexpr uint32_t kTamatchr = 0x030;
constexpr uint32_t kTbmatchr = 0x034;
constexpr uint32_t kTav = 0x050;
constexpr uint32_t kLoad = 1000;

class TimerTest : public BoundChip {
 protected:
  void SetUp() override {
    BoundChip::SetUp();
    SysCtlPeripheralEnable(periph::kTimer0);
  }

  // The drive's PWM: PF1 from timer B, inverted, load 1000.
  void configure_drive(uint32_t match) {
    SysCtlPeripheralEnable(periph::kGpioF);
    GPIOPinConfigure(periph::kPF1_T0CCP1);
    GPIOPinTypeTimer(periph::kGpioPortF, 0x02);
    TimerConfigure(kBase, periph::kTimerSplitPairBPwm);
    TimerControlLevel(kBase, periph::kTimerB, true);
    TimerLoadSet(kBase, periph::kTimerB, kLoad);
    TimerMatchSet(kBase, periph::kTimerB, match);
    TimerEnable(kBase, periph::kTimerB);
  }
};

TEST_F(TimerTest, ConfigureDecodesTheWordAndStopsBothHalves) {
  chip.write32(kBase + kCfg, 0);
  chip.write32(kBase + kTamr, 0x2);
  chip.write32(kBase + kTailr, 100);
  chip.write32(kBase + kCtl, 0x1);  // timer A running periodic
  TimerConfigure(kBase, periph::kTimerSplitPairBPwm);
  EXPECT_EQ(reg(kBase + kCtl) & 0x0101, 0u);
  EXPECT_EQ(reg(kBase + kCfg), 4u);
  EXPECT_EQ(reg(kBase + kTamr), 0u);
  EXPECT_EQ(reg(kBase + kTbmr), 0x0Au);
}

struct SelectorCase {
  uint32_t timer;
  bool a, b;
};

class TimerSelectorTest : public TimerTest, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(TimerSelectorTest, SelectorPicksTheHalves) {
  const SelectorCase c = GetParam();
  TimerConfigure(kBase, 0x04000202);  // both halves periodic, split
  TimerLoadSet(kBase, c.timer, 123);
  TimerMatchSet(kBase, c.timer, 45);
  TimerControlLevel(kBase, c.timer, true);
  TimerEnable(kBase, c.timer);
  EXPECT_EQ(reg(kBase + kTailr) == 123, c.a);
  EXPECT_EQ(reg(kBase + kTamatchr) == 45, c.a);
  EXPECT_EQ(reg(kBase + kTbilr) == 123, c.b);
  EXPECT_EQ(reg(kBase + kTbmatchr) == 45, c.b);
  const uint32_t ctl = reg(kBase + kCtl);
  EXPECT_EQ((ctl & 0x0041) == 0x0041, c.a);  // TAEN, TAPWML
  EXPECT_EQ((ctl & 0x4100) == 0x4100, c.b);  // TBEN, TBPWML
  EXPECT_EQ((ctl & 0x0041) == 0, !c.a);
  EXPECT_EQ((ctl & 0x4100) == 0, !c.b);
}

INSTANTIATE_TEST_SUITE_P(Selectors, TimerSelectorTest,
                         ::testing::Values(SelectorCase{0x00FF, true, false},
                                           SelectorCase{0xFF00, false, true},
                                           SelectorCase{0xFFFF, true, true}));

TEST_F(TimerTest, ControlLevelClearsTheInversionAgain) {
  configure_drive(0);
  TimerControlLevel(kBase, periph::kTimerB, false);
  EXPECT_FALSE(chip.pwm_inverted());
}

struct DutyCase {
  uint32_t match;
  bool inverted;
  unsigned high;  // clocks of the 1001-clock period
};

class PwmDutyTest : public TimerTest, public ::testing::WithParamInterface<DutyCase> {};

// The output asserts at the load value and deasserts when the count equals the match value:
// inverted, PF1 is high from the match value down to 0, match + 1 of the load + 1 clocks; a
// match value above the load is never met.
TEST_P(PwmDutyTest, HighClocksOfAPeriodFollowTheMatchValue) {
  const DutyCase c = GetParam();
  configure_drive(c.match);
  TimerControlLevel(kBase, periph::kTimerB, c.inverted);
  EXPECT_TRUE(sim::chip::BenchWiring(chip).drive_running());
  EXPECT_EQ(chip.pwm_load(), kLoad);
  EXPECT_EQ(chip.pwm_match(), c.match);
  EXPECT_DOUBLE_EQ(sim::chip::BenchWiring(chip).drive_duty(), c.high / 1001.0);

  // The pin itself: count the clocks of one period that PF1 is high.
  unsigned high = 0;
  for (unsigned clock = 0; clock <= kLoad; ++clock) {
    high += chip.pin('F', 1) ? 1 : 0;
    chip.advance(1);
  }
  EXPECT_EQ(high, c.high);
}

INSTANTIATE_TEST_SUITE_P(Matches, PwmDutyTest,
                         ::testing::Values(DutyCase{0, true, 1}, DutyCase{1, true, 2},
                                           DutyCase{500, true, 501}, DutyCase{999, true, 1000},
                                           DutyCase{1000, true, 1001}, DutyCase{1001, true, 0},
                                           DutyCase{0, false, 1000}, DutyCase{999, false, 1},
                                           DutyCase{1000, false, 0},
                                           DutyCase{0xFFFF, false, 1001}));

TEST_F(TimerTest, NewMatchGovernsTheRunningPwm) {
  configure_drive(0);
  chip.advance(12345);
  chip.write32(periph::kTimer0BMatch, 250);
  EXPECT_DOUBLE_EQ(sim::chip::BenchWiring(chip).drive_duty(), 251.0 / 1001);
}

TEST_F(TimerTest, NoDutyUntilThePinIsRoutedOrTheTimerRuns) {
  TimerConfigure(kBase, periph::kTimerSplitPairBPwm);
  TimerLoadSet(kBase, periph::kTimerB, kLoad);
  TimerMatchSet(kBase, periph::kTimerB, 500);
  TimerControlLevel(kBase, periph::kTimerB, true);
  TimerEnable(kBase, periph::kTimerB);
  EXPECT_TRUE(sim::chip::BenchWiring(chip).drive_running());
  EXPECT_EQ(sim::chip::BenchWiring(chip).drive_duty(), 0.0) << "PF1 is not routed to the timer";

  configure_drive(500);
  chip.write32(kBase + kCtl, reg(kBase + kCtl) & ~0x100u);
  EXPECT_FALSE(sim::chip::BenchWiring(chip).drive_running());
  EXPECT_EQ(sim::chip::BenchWiring(chip).drive_duty(), 0.0);
}

TEST_F(TimerTest, PeriodicTimerATimesOutEveryLoadPlusOneClocks) {
  TimerConfigure(kBase, 0x00000002);  // 32-bit periodic
  TimerLoadSet(kBase, 0x00FF, 999);
  chip.write32(kBase + kImr, 0x1);  // time-out
  chip.write32(kBase + kCtl, 0x1);  // enable without the bus time of a driver call
  chip.advance(999);
  EXPECT_FALSE(chip.irq_pending(19));
  EXPECT_EQ(reg(kBase + kTav), 0u) << "the count reaches 0 at the end of the period";
  chip.advance(1);
  EXPECT_TRUE(chip.irq_pending(19));
  EXPECT_EQ(reg(kBase + kTav), 999u);
  chip.write32(kBase + kIcr, 0x1);
  EXPECT_FALSE(chip.irq_pending(19));
}

TEST_F(TimerTest, UnmodelledModeIsABusFaultNotASilentTimer) {
  TimerConfigure(kBase, 0x04000700);  // timer B: edge-time capture
  EXPECT_THROW(TimerEnable(kBase, periph::kTimerB), sim::chip::BusFault);
  EXPECT_EQ(reg(kBase + kCtl) & 0x100, 0u);
}

}  // namespace
}  // namespace chip_test
