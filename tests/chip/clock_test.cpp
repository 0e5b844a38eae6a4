// System clock configuration and peripheral clock gating.
#include <string>

#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "bound_chip.h"

namespace chip_test {
namespace {

using sim::chip::BusFault;

// The names starting with kR and kP are full addresses in system control; kGpioDir and kUartFr are
// offsets to be added to a block's base.
constexpr uint32_t kRcc = 0x400FE060;
constexpr uint32_t kRcc2 = 0x400FE070;
constexpr uint32_t kPllStat = 0x400FE168;
constexpr uint32_t kRcgc1 = 0x400FE104;
constexpr uint32_t kRcgc2 = 0x400FE108;
constexpr uint32_t kRcgcTimer = 0x400FE604;
constexpr uint32_t kRcgcGpio = 0x400FE608;
constexpr uint32_t kPrGpio = 0x400FEA08;
constexpr uint32_t kGpioDir = 0x400;
constexpr uint32_t kUartFr = 0x018;
constexpr uint32_t kBypass = 1u << 11;

class ClockTest : public BoundChip {};

TEST_F(ClockTest, ResetRunsFromTheSixteenMegahertzInternalOscillator) {
  EXPECT_EQ(chip.system_clock_hz(), 16000000u);
  EXPECT_EQ(SysCtlClockGet(), 16000000u);
}

// pll says whether the word runs from the PLL, and so whether the lock and bypass checks apply to
// it.
struct ClockCase {
  uint32_t config;
  uint32_t hz;
  bool pll;
};

class ClockWordTest : public BoundChip, public ::testing::WithParamInterface<ClockCase> {};

// The driver reads the frequency back from RCC/RCC2; the chip model works it out on its own.
// Both must agree with the word's meaning.
TEST_P(ClockWordTest, SetThenGetGivesTheWordsFrequency) {
  const ClockCase c = GetParam();
  SysCtlClockSet(c.config);
  EXPECT_EQ(SysCtlClockGet(), c.hz);
  EXPECT_EQ(chip.system_clock_hz(), c.hz);
  // For PLL words, the lock bit must be set and BYPASS clear in both RCC and RCC2, even when the
  // word uses only one of them. The bypassed word skips this, since it does not run from the PLL.
  if (c.pll) {
    EXPECT_EQ(reg(kPllStat) & 1u, 1u) << "switched to the PLL before it locked";
    EXPECT_EQ(reg(kRcc) & kBypass, 0u);
    EXPECT_EQ(reg(kRcc2) & kBypass, 0u);
  }
}

// Frequencies are whole hertz rounded down: 400 MHz / 7 is 57142857.14 and is expected as
// 57142857, and 200 MHz / 3 as 66666666. The last word divides the 16 MHz crystal by 5 directly.
INSTANTIATE_TEST_SUITE_P(
    Words, ClockWordTest,
    ::testing::Values(ClockCase{periph::kClock57MHz, 57142857, true},  // 400 MHz / 7
                      ClockCase{periph::kClock80MHz, 80000000, true},  // 400 MHz / 5
                      ClockCase{0x81000540, 66666666, true},           // RCC2, 200 MHz / 3
                      ClockCase{0x02000540, 40000000, true},           // RCC only, 200 MHz / 5
                      ClockCase{0x02002D40, 3200000, false}));         // crystal bypassed, / 5

// reg is the legacy gating register that holds the peripheral's bit, and bit is the mask within
// it.
struct GateCase {
  uint32_t code;
  uint32_t reg;
  uint32_t bit;
};

class PeripheralEnableTest : public BoundChip, public ::testing::WithParamInterface<GateCase> {};

TEST_P(PeripheralEnableTest, SetsItsBitAndKeepsTheOthers) {
  const GateCase c = GetParam();
  chip.write32(kRcgc1, 1u << 4);  // SSI0 on: must stay on
  chip.write32(kRcgc2, 1u << 3);  // port D on: must stay on
  // Taken after both bits are set, so a driver that wrote its mask without reading first would
  // fail: for port A, bit 3 must survive while bit 0 is added.
  const uint32_t before = reg(c.reg);
  SysCtlPeripheralEnable(c.code);
  EXPECT_EQ(reg(c.reg), before | c.bit);
}

INSTANTIATE_TEST_SUITE_P(Codes, PeripheralEnableTest,
                         ::testing::Values(GateCase{periph::kUart0, kRcgc1, 1u << 0},
                                           GateCase{periph::kQei1, kRcgc1, 1u << 9},
                                           GateCase{periph::kTimer0, kRcgc1, 1u << 16},
                                           GateCase{periph::kGpioA, kRcgc2, 1u << 0},
                                           GateCase{periph::kGpioC, kRcgc2, 1u << 2},
                                           GateCase{periph::kGpioF, kRcgc2, 1u << 5}));

// The same gate sits at different bits in the two layouts: Timer0 is bit 16 of RCGC1 but bit 0 of
// RCGCTIMER. The test goes both ways, setting the legacy bit first and the run-mode one second.
TEST_F(ClockTest, LegacyAndRunModeGatingRegistersAreOneSetOfBits) {
  SysCtlPeripheralEnable(periph::kTimer0);
  EXPECT_EQ(reg(kRcgcTimer), 1u);
  chip.write32(kRcgcGpio, 0x24);  // ports C and F
  EXPECT_EQ(reg(kRcgc2) & 0x3F, 0x24u);
  // The write went straight to the chip, not through the driver with its read-back, so the ports
  // are given time to become ready by hand.
  chip.advance(3);
  EXPECT_EQ(reg(kPrGpio), 0x24u);  // both ready
}

TEST_F(ClockTest, PeripheralWithoutClockFaultsNamingTheAddress) {
  try {
    (void)reg(periph::kUart0Base + kUartFr);
    FAIL() << "UART0 answered without its clock";
  } catch (const BusFault& fault) {
    EXPECT_EQ(fault.address, 0x4000C018u);
    EXPECT_FALSE(fault.write);
    EXPECT_NE(std::string(fault.what()).find("0x4000C018"), std::string::npos);
    EXPECT_NE(std::string(fault.what()).find("clock not enabled"), std::string::npos);
  }
}

TEST_F(ClockTest, PeripheralFaultsUntilItsClockHasRunAFewClocks) {
  // Only the gate bit is set here, without the driver, so the next access comes before port F has
  // had its start-up clocks and must fault.
  chip.write32(kRcgc2, 1u << 5);
  EXPECT_THROW(chip.write32(periph::kGpioPortF + kGpioDir, 0x02), BusFault);
  chip.advance(sim::chip::SystemControl::kPeripheralStartClocks);
  EXPECT_NO_THROW(chip.write32(periph::kGpioPortF + kGpioDir, 0x02));
  // The driver's read-back gives the clock that time.
  SysCtlPeripheralEnable(periph::kGpioA);
  // No advance is needed between the enable and this use, which is what the read-back is there
  // for.
  EXPECT_NO_THROW(GPIOPinTypeUART(periph::kGpioPortA, 0x03));
}

// The crystal's oscillator is off out of reset; it is switched on and its power-up flag awaited
// on the internal oscillator, before anything is clocked from it.
TEST_F(ClockTest, TheMainOscillatorHasPoweredUpBeforeTheClockRunsFromIt) {
  constexpr uint32_t kRis = 0x400FE050;
  constexpr uint32_t kMoscPowerUp = 1u << 8;
  // Switched on before the clock is set, so the log holds the whole switching sequence.
  chip.set_access_log(true);
  SysCtlClockSet(periph::kClock57MHz);
  EXPECT_EQ(chip.system_clock_hz(), 57142857u);
  bool powered_up = false;
  for (const sim::chip::Access& a : chip.access_log()) {
    // Only a read that returned the flag set counts: the driver must have seen the power-up
    // itself, not merely have waited long enough.
    if (!a.write && a.address == kRis && (a.value & kMoscPowerUp) != 0) powered_up = true;
    // Bits 4 and 5 of RCC select the oscillator, and zero there is the main one. Each such write
    // must come after the flag was seen and must leave bit 0 clear, as that bit would switch the
    // oscillator off.
    const bool main_selected = a.write && a.address == kRcc && ((a.value >> 4) & 3) == 0;
    if (main_selected) {
      EXPECT_TRUE(powered_up) << "RCC " << std::hex << a.value << " before MOSCPUPRIS";
      EXPECT_EQ(a.value & 1u, 0u) << "MOSCDIS";
    }
  }
  // Keeps the test from passing on a log in which the flag was never read as set.
  EXPECT_TRUE(powered_up);
}

TEST_F(ClockTest, AccessLogRecordsEveryAccessInOrder) {
  chip.set_access_log(true);
  SysCtlPeripheralEnable(periph::kGpioF);
  const auto& log = chip.access_log();
  // ASSERT, because the indexing below would run past the end of a shorter log.
  ASSERT_EQ(log.size(), 3u);  // read-modify-write, then the read-back
  EXPECT_FALSE(log[0].write);
  EXPECT_TRUE(log[1].write);
  EXPECT_EQ(log[1].address, kRcgc2);
  EXPECT_EQ(log[1].value, 0x20u);
  EXPECT_FALSE(log[2].write);
  // Each access through the primitive takes bus time, so the write carries a later clock than the
  // read before it.
  EXPECT_LT(log[0].clock, log[1].clock);
}

}  // namespace
}  // namespace chip_test
