// QEI1 through the driver operations: configuration, position counting and its wrap, direction,
// and the velocity count latched once per period.
#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "bound_chip.h"
#include "sim/chip/bench_wiring.h"

namespace chip_test {
namespace {

constexpr uint32_t kBase = periph::kQei1Base;
constexpr uint32_t kCtl = 0x000;
constexpr uint32_t kMaxPos = 0x00C;
constexpr uint32_t kLoad = 0x010;
constexpr uint32_t kTime = 0x014;
constexpr uint32_t kPeriod = 10000;  // velocity period in clocks

class QeiTest : public BoundChip {
 protected:
  void SetUp() override {
    BoundChip::SetUp();
    SysCtlPeripheralEnable(periph::kGpioC);
    SysCtlPeripheralEnable(periph::kQei1);
  }

  void configure(uint32_t max_position, uint32_t pre_divider = 0) {
    QEIConfigure(kBase, periph::kQeiCaptureBothPhases, max_position);
    QEIVelocityConfigure(kBase, pre_divider, kPeriod);
    QEIPositionSet(kBase, 0);
    QEIVelocityEnable(kBase);
    QEIEnable(kBase);
  }

  // Lets the rest of the running velocity period pass, whatever the driver calls used up.
  void finish_period() { chip.advance(reg(kBase + kTime) + 1); }
};

TEST_F(QeiTest, ConfigureWritesTheControlBitsMaximumAndPeriod) {
  chip.write32(kBase + kCtl, 0x16);  // SWAP, SIGMODE, RESMODE set beforehand: all replaced
  configure(0xFFFFFFFF);
  EXPECT_EQ(reg(kBase + kCtl), 0x08u | 0x20u | 0x01u);  // CAPMODE, VELEN, ENABLE
  EXPECT_EQ(reg(kBase + kMaxPos), 0xFFFFFFFFu);
  EXPECT_EQ(reg(kBase + kLoad), kPeriod - 1);
}

struct CountCase {
  const char* name;
  uint32_t max_position;
  uint32_t start;
  int64_t edges;
  uint32_t position;
  int32_t direction;
};

class QeiCountTest : public QeiTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(QeiCountTest, PositionWrapsAtTheMaximumAndDirectionFollowsTheMotion) {
  const CountCase c = GetParam();
  configure(c.max_position);
  QEIPositionSet(kBase, c.start);
  chip.qei_count_edges(c.edges);
  EXPECT_EQ(QEIPositionGet(kBase), c.position);
  EXPECT_EQ(QEIDirectionGet(kBase), c.direction);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, QeiCountTest,
    ::testing::Values(CountCase{"Forward", 0xFFFFFFFF, 0, 5, 5, 1},
                      CountCase{"BackwardThroughZero", 0xFFFFFFFF, 0, -3, 0xFFFFFFFD, -1},
                      CountCase{"ForwardThroughTheTop", 0xFFFFFFFF, 0xFFFFFFFE, 3, 1, 1},
                      CountCase{"SmallMaximumUp", 99, 90, 15, 5, 1},
                      CountCase{"SmallMaximumDown", 99, 2, -5, 97, -1},
                      CountCase{"ManyTurns", 99, 0, 1005, 5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QeiTest, VelocityIsZeroUntilTheFirstPeriodThenLatchesOncePerPeriod) {
  configure(0xFFFFFFFF);
  chip.qei_count_edges(37);
  chip.qei_count_edges(-3);  // a reversal still counts as edges
  EXPECT_EQ(QEIVelocityGet(kBase), 0u) << "no period has completed yet";
  finish_period();
  EXPECT_EQ(QEIVelocityGet(kBase), 40u);
  EXPECT_EQ(QEIDirectionGet(kBase), -1);

  chip.qei_count_edges(7);
  chip.advance(kPeriod / 2);
  EXPECT_EQ(QEIVelocityGet(kBase), 40u) << "the running period is not visible";
  finish_period();
  EXPECT_EQ(QEIVelocityGet(kBase), 7u);
  finish_period();
  EXPECT_EQ(QEIVelocityGet(kBase), 0u) << "a period without edges";
}

TEST_F(QeiTest, PreDividerThinsTheVelocityCountNotThePosition) {
  configure(0xFFFFFFFF, 0x80);  // VELDIV 2: divide by 4
  chip.qei_count_edges(41);
  finish_period();
  EXPECT_EQ(QEIVelocityGet(kBase), 10u);
  EXPECT_EQ(QEIPositionGet(kBase), 41u);
}

TEST_F(QeiTest, NothingCountsBeforeTheInterfaceIsEnabled) {
  QEIConfigure(kBase, periph::kQeiCaptureBothPhases, 0xFFFFFFFF);
  chip.qei_count_edges(10);
  EXPECT_EQ(QEIPositionGet(kBase), 0u);
}

TEST_F(QeiTest, EnableOnceSetStaysSetUntilReset) {
  configure(0xFFFFFFFF);
  chip.write32(kBase, chip.read32(kBase) & ~1u);  // QEICTL: ENABLE cleared
  EXPECT_EQ(chip.read32(kBase) & 1u, 1u) << "ENABLE";
  chip.qei_count_edges(10);
  EXPECT_EQ(QEIPositionGet(kBase), 10u);
}

TEST_F(QeiTest, HeldReadingsChangeOnlyWhenSet) {
  configure(0xFFFFFFFF);
  sim::chip::BenchWiring(chip).hold_encoder_readings(true);
  sim::chip::BenchWiring(chip).set_encoder_velocity_count(1000);
  sim::chip::BenchWiring(chip).set_encoder_direction(-1);
  sim::chip::BenchWiring(chip).set_encoder_position(0xFFFFFFFD);
  chip.qei_count_edges(50);
  finish_period();
  EXPECT_EQ(QEIVelocityGet(kBase), 1000u);
  EXPECT_EQ(QEIDirectionGet(kBase), -1);
  EXPECT_EQ(static_cast<int32_t>(QEIPositionGet(kBase)), -3);
}

TEST_F(QeiTest, HeldSpeedLeavesPositionAndDirectionCounting) {
  // The bench's fresh-velocity what-if: the period's latch leaves SPEED to the bench.
  configure(0xFFFFFFFF);
  sim::chip::BenchWiring(chip).hold_encoder_speed(true);
  sim::chip::BenchWiring(chip).set_encoder_velocity_count(1234);
  chip.qei_count_edges(-7);
  finish_period();
  EXPECT_EQ(QEIVelocityGet(kBase), 1234u);
  EXPECT_EQ(QEIDirectionGet(kBase), -1);
  EXPECT_EQ(static_cast<int32_t>(QEIPositionGet(kBase)), -7);
  sim::chip::BenchWiring(chip).hold_encoder_speed(false);
  chip.qei_count_edges(-5);
  finish_period();
  EXPECT_EQ(QEIVelocityGet(kBase), 5u);
}

}  // namespace
}  // namespace chip_test
