// Pin multiplexing, pad set-up, masked data writes, the commit lock and output-change events.
#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "bound_chip.h"

namespace chip_test {
namespace {

constexpr uint32_t kDir = 0x400;
constexpr uint32_t kIev = 0x40C;
constexpr uint32_t kIm = 0x410;
constexpr uint32_t kMis = 0x418;
constexpr uint32_t kIcr = 0x41C;
constexpr uint32_t kAfsel = 0x420;
constexpr uint32_t kDr2r = 0x500;
constexpr uint32_t kDr4r = 0x504;
constexpr uint32_t kDr8r = 0x508;
constexpr uint32_t kPur = 0x510;
constexpr uint32_t kDen = 0x51C;
constexpr uint32_t kLock = 0x520;
constexpr uint32_t kCr = 0x524;
constexpr uint32_t kAmsel = 0x528;
constexpr uint32_t kPctl = 0x52C;

class GpioTest : public BoundChip {
 protected:
  void SetUp() override {
    BoundChip::SetUp();
    SysCtlPeripheralEnable(periph::kGpioA);
    SysCtlPeripheralEnable(periph::kGpioC);
    SysCtlPeripheralEnable(periph::kGpioF);
  }
};

struct PinConfigCase {
  uint32_t word;
  uint32_t port;
  uint32_t pctl;
};

class PinConfigureTest : public GpioTest, public ::testing::WithParamInterface<PinConfigCase> {};

TEST_P(PinConfigureTest, PutsTheSignalCodeInThePinsField) {
  const PinConfigCase c = GetParam();
  GPIOPinConfigure(c.word);
  EXPECT_EQ(reg(c.port + kPctl), c.pctl);
}

// Port C's reset value keeps its JTAG pins (PC0..3, code 1) and gains the new field.
INSTANTIATE_TEST_SUITE_P(
    Words, PinConfigureTest,
    ::testing::Values(PinConfigCase{periph::kPF1_T0CCP1, periph::kGpioPortF, 0x00000070},
                      PinConfigCase{periph::kPC5_PhA1, periph::kGpioPortC, 0x00601111},
                      PinConfigCase{periph::kPC6_PhB1, periph::kGpioPortC, 0x06001111},
                      PinConfigCase{periph::kPA0_U0Rx, periph::kGpioPortA, 0x00000001},
                      PinConfigCase{periph::kPA1_U0Tx, periph::kGpioPortA, 0x00000010}));

TEST_F(GpioTest, PinConfigureReplacesOnlyItsField) {
  chip.write32(periph::kGpioPortF + kPctl, 0xFFFFFFFF);
  GPIOPinConfigure(periph::kPF1_T0CCP1);
  EXPECT_EQ(reg(periph::kGpioPortF + kPctl), 0xFFFFFF7Fu);
}

struct PinTypeCase {
  const char* name;
  void (*apply)(uint32_t, uint8_t);
  uint32_t port;
  uint8_t pins;
  bool afsel, pull_up, output;
};

class PinTypeTest : public GpioTest, public ::testing::WithParamInterface<PinTypeCase> {};

TEST_P(PinTypeTest, SetsThePadsForItsUse) {
  const PinTypeCase c = GetParam();
  // Start from the opposite of every expected setting, on all pins.
  chip.write32(c.port + kAfsel, c.afsel ? 0x00 : 0xFF);
  chip.write32(c.port + kPur, c.pull_up ? 0x00 : 0xFF);
  chip.write32(c.port + kDir, c.output ? 0x00 : 0xFF);
  chip.write32(c.port + kDr8r, 0xFF);
  chip.write32(c.port + kAmsel, 0xFF);
  chip.write32(c.port + kDen, 0x00);
  c.apply(c.port, c.pins);

  auto bits = [&](uint32_t offset) { return reg(c.port + offset) & c.pins; };
  EXPECT_EQ(bits(kAfsel), c.afsel ? c.pins : 0u);
  EXPECT_EQ(bits(kPur), c.pull_up ? c.pins : 0u);
  if (c.output) {
    EXPECT_EQ(bits(kDir), c.pins);
  }
  EXPECT_EQ(bits(kDr2r), c.pins) << "2 mA drive";
  EXPECT_EQ(bits(kDr4r) | bits(kDr8r), 0u);
  EXPECT_EQ(bits(kDen), c.pins);
  EXPECT_EQ(bits(kAmsel), 0u);
  // The other pins of the port are untouched (JTAG pins of port C aside, protected by commit).
  EXPECT_EQ(reg(c.port + kAmsel) & ~c.pins & 0xFF, 0xFFu & ~c.pins);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PinTypeTest,
    ::testing::Values(
        PinTypeCase{"Timer", GPIOPinTypeTimer, periph::kGpioPortF, 0x02, true, false, false},
        PinTypeCase{"Uart", GPIOPinTypeUART, periph::kGpioPortA, 0x03, true, false, false},
        PinTypeCase{"Qei", GPIOPinTypeQEI, periph::kGpioPortC, 0x60, true, true, false},
        PinTypeCase{"Output", GPIOPinTypeGPIOOutput, periph::kGpioPortF, 0x0E, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpioTest, PinWriteChangesOnlyTheMaskedPinsAndRecordsTheChanges) {
  GPIOPinTypeGPIOOutput(periph::kGpioPortF, 0x0E);
  GPIOPinWrite(periph::kGpioPortF, 0x0E, 0);
  chip.clear_pin_events();
  GPIOPinWrite(periph::kGpioPortF, 0x02, 0xFF);
  EXPECT_TRUE(chip.pin('F', 1));
  EXPECT_FALSE(chip.pin('F', 2));
  EXPECT_FALSE(chip.pin('F', 3));
  EXPECT_EQ(reg(periph::kPortFData), 0x02u);
  ASSERT_EQ(chip.pin_events().size(), 1u);
  EXPECT_EQ(chip.pin_events()[0].port, 'F');
  EXPECT_EQ(chip.pin_events()[0].pin, 1);
  EXPECT_TRUE(chip.pin_events()[0].level);

  // The all-pins address, read-modify-write, toggles PF1 and leaves the rest.
  chip.write32(periph::kPortFData, reg(periph::kPortFData) ^ 0x02);
  EXPECT_FALSE(chip.pin('F', 1));
  EXPECT_EQ(chip.pin_events().size(), 2u);
}

TEST_F(GpioTest, InputsReadTheirOutsideLevelAndPinsWithoutDigitalFunctionReadZero) {
  GPIOPinTypeQEI(periph::kGpioPortC, 0x60);
  EXPECT_TRUE(chip.pin('C', 5)) << "pull-up holds an unconnected phase high";
  chip.connect_input('C', 5, false);
  EXPECT_FALSE(chip.pin('C', 5));
  EXPECT_EQ(reg(periph::kGpioPortC + (0x60 << 2)), 0x40u);
  chip.connect_input('C', 7, true);  // PC7 has no digital function
  EXPECT_EQ(reg(periph::kGpioPortC + (0x80 << 2)), 0u);
}

TEST_F(GpioTest, LockedPinChangesOnlyAfterUnlockAndCommit) {
  const uint32_t f = periph::kGpioPortF;
  chip.write32(f + kDen, 0x01);
  EXPECT_EQ(reg(f + kDen), 0u) << "PF0 is behind the commit lock";
  chip.write32(f + kCr, 0x01);
  EXPECT_EQ(reg(f + kCr), 0xFEu) << "CR is writable only while unlocked";
  chip.write32(f + kLock, 0x4C4F434B);
  EXPECT_EQ(reg(f + kLock), 0u);
  chip.write32(f + kCr, 0xFF);
  chip.write32(f + kDen, 0x01);
  EXPECT_EQ(reg(f + kDen), 0x01u);
}

TEST_F(GpioTest, EdgeOnAnInputRaisesThePortInterrupt) {
  const uint32_t c = periph::kGpioPortC;
  GPIOPinTypeQEI(c, 0x20);
  chip.write32(c + kIev, 0x20);  // rising edges of PC5
  chip.write32(c + kIm, 0x20);
  chip.connect_input('C', 5, false);
  EXPECT_FALSE(chip.irq_pending(2)) << "a falling edge";
  chip.connect_input('C', 5, true);
  EXPECT_EQ(reg(c + kMis), 0x20u);
  EXPECT_TRUE(chip.irq_pending(2));
  chip.write32(c + kIcr, 0x20);
  EXPECT_FALSE(chip.irq_pending(2));
}

}  // namespace
}  // namespace chip_test
