// The register tables of the models, row by row through the bus: each register's reset value,
// the bits a write reaches and what a write to a read-only or clear register leaves. A wrong
// reset, mask or access kind in a table row shows here under the register's name.
#include <ostream>
#include <string>

#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "bound_chip.h"

namespace chip_test {
namespace {

// Bases and offsets from the data sheet, named here rather than taken from a model.
constexpr uint32_t kTimer0 = 0x40030000;
constexpr uint32_t kQei1 = 0x4002D000;
constexpr uint32_t kUart0 = 0x4000C000;
constexpr uint32_t kPortA = 0x40004000;
constexpr uint32_t kPortC = 0x40006000;

struct RegisterCase {
  const char* name;
  uint32_t address;
  uint32_t reset;    // read out of reset
  uint32_t written;  // read back after writing all ones
};

void PrintTo(const RegisterCase& c, std::ostream* os) {
  *os << c.name;
}

class RegisterTableTest : public BoundChip, public ::testing::WithParamInterface<RegisterCase> {
 protected:
  void SetUp() override {
    BoundChip::SetUp();
    for (uint32_t code :
         {periph::kGpioA, periph::kGpioC, periph::kUart0, periph::kTimer0, periph::kQei1}) {
      SysCtlPeripheralEnable(code);
    }
  }
};

TEST_P(RegisterTableTest, ResetsAndTakesItsWritableBits) {
  const RegisterCase c = GetParam();
  EXPECT_EQ(reg(c.address), c.reset) << "out of reset";
  chip.write32(c.address, 0xFFFFFFFF);
  EXPECT_EQ(reg(c.address), c.written) << "after writing all ones";
}

// Control registers whose all-ones would start something (Timer0 CTL, QEI CTL, UART CTL) are
// left to their own tests.
INSTANTIATE_TEST_SUITE_P(
    Timer0, RegisterTableTest,
    ::testing::Values(RegisterCase{"GPTMCFG", kTimer0 + 0x000, 0, 0x7},
                      RegisterCase{"GPTMTAMR", kTimer0 + 0x004, 0, 0xFFF},
                      RegisterCase{"GPTMTBMR", kTimer0 + 0x008, 0, 0xFFF},
                      RegisterCase{"GPTMIMR", kTimer0 + 0x018, 0, 0x00010F1F},
                      RegisterCase{"GPTMRIS", kTimer0 + 0x01C, 0, 0},
                      RegisterCase{"GPTMMIS", kTimer0 + 0x020, 0, 0},
                      RegisterCase{"GPTMICR", kTimer0 + 0x024, 0, 0},
                      RegisterCase{"GPTMTAILR", kTimer0 + 0x028, 0xFFFFFFFF, 0xFFFFFFFF},
                      RegisterCase{"GPTMTBILR", kTimer0 + 0x02C, 0x0000FFFF, 0xFFFFFFFF},
                      RegisterCase{"GPTMTAMATCHR", kTimer0 + 0x030, 0xFFFFFFFF, 0xFFFFFFFF},
                      RegisterCase{"GPTMTBMATCHR", kTimer0 + 0x034, 0x0000FFFF, 0xFFFFFFFF},
                      RegisterCase{"GPTMTAPR", kTimer0 + 0x038, 0, 0xFF},
                      RegisterCase{"GPTMTBPR", kTimer0 + 0x03C, 0, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Qei1, RegisterTableTest,
                         ::testing::Values(RegisterCase{"QEISTAT", kQei1 + 0x004, 0, 0},
                                           RegisterCase{"QEIMAXPOS", kQei1 + 0x00C, 0, 0xFFFFFFFF},
                                           RegisterCase{"QEILOAD", kQei1 + 0x010, 0, 0xFFFFFFFF},
                                           RegisterCase{"QEICOUNT", kQei1 + 0x018, 0, 0},
                                           RegisterCase{"QEISPEED", kQei1 + 0x01C, 0, 0},
                                           RegisterCase{"QEIINTEN", kQei1 + 0x020, 0, 0xF},
                                           RegisterCase{"QEIRIS", kQei1 + 0x024, 0, 0},
                                           RegisterCase{"QEIISC", kQei1 + 0x028, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Uart0, RegisterTableTest,
                         ::testing::Values(RegisterCase{"UARTIBRD", kUart0 + 0x024, 0, 0xFFFF},
                                           RegisterCase{"UARTFBRD", kUart0 + 0x028, 0, 0x3F},
                                           RegisterCase{"UARTLCRH", kUart0 + 0x02C, 0, 0xFF},
                                           RegisterCase{"UARTIFLS", kUart0 + 0x034, 0x12, 0x3F},
                                           RegisterCase{"UARTIM", kUart0 + 0x038, 0, 0x7F0},
                                           RegisterCase{"UARTRIS", kUart0 + 0x03C, 0, 0},
                                           RegisterCase{"UARTMIS", kUart0 + 0x040, 0, 0},
                                           RegisterCase{"UARTICR", kUart0 + 0x044, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Port A has no pins behind the commit lock; port C's PC0..3 are the debug port, whose pad and
// function bits the locked CR keeps.
INSTANTIATE_TEST_SUITE_P(
    Gpio, RegisterTableTest,
    ::testing::Values(RegisterCase{"PortA_GPIODIR", kPortA + 0x400, 0, 0xFF},
                      RegisterCase{"PortA_GPIOIS", kPortA + 0x404, 0, 0xFF},
                      RegisterCase{"PortA_GPIOIBE", kPortA + 0x408, 0, 0xFF},
                      RegisterCase{"PortA_GPIOIM", kPortA + 0x410, 0, 0xFF},
                      RegisterCase{"PortA_GPIOICR", kPortA + 0x41C, 0, 0},
                      RegisterCase{"PortA_GPIODR2R", kPortA + 0x500, 0xFF, 0xFF},
                      RegisterCase{"PortA_GPIOODR", kPortA + 0x50C, 0, 0xFF},
                      RegisterCase{"PortA_GPIOSLR", kPortA + 0x518, 0, 0xFF},
                      RegisterCase{"PortA_GPIOLOCK", kPortA + 0x520, 1, 1},
                      RegisterCase{"PortA_GPIOCR", kPortA + 0x524, 0xFF, 0xFF},
                      RegisterCase{"PortA_GPIOAMSEL", kPortA + 0x528, 0, 0xFF},
                      RegisterCase{"PortC_GPIOAFSEL", kPortC + 0x420, 0x0F, 0xFF},
                      RegisterCase{"PortC_GPIOCR", kPortC + 0x524, 0xF0, 0xF0},
                      RegisterCase{"PortC_GPIOPCTL", kPortC + 0x52C, 0x00001111, 0xFFFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chip_test
