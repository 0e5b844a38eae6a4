// The serial console: set-up on UART0 and the exact bytes UARTprintf puts on the line.
#include <string>
#include <vector>

#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "bound_chip.h"

namespace chip_test {
namespace {

constexpr uint32_t kIbrd = 0x024;
constexpr uint32_t kFbrd = 0x028;
constexpr uint32_t kLcrh = 0x02C;
constexpr uint32_t kCtl = 0x030;

class ConsoleTest : public BoundChip {
 protected:
  void SetUp() override {
    BoundChip::SetUp();
    SysCtlClockSet(periph::kClock57MHz);
    UARTStdioInit(0);
  }
  std::string sent() const { return std::string(chip.uart_sent().begin(), chip.uart_sent().end()); }
};

TEST_F(ConsoleTest, InitEnablesUart0At115200EightNOne) {
  EXPECT_EQ(reg(periph::kUart0Base + kIbrd), 31u);
  EXPECT_EQ(reg(periph::kUart0Base + kFbrd), 0u);
  EXPECT_EQ(reg(periph::kUart0Base + kLcrh), 0x70u);
  EXPECT_EQ(reg(periph::kUart0Base + kCtl) & 0x301, 0x301u);
}

struct LineCase {
  int32_t value;
  std::vector<uint8_t> bytes;
};

class TelemetryLineTest : public ConsoleTest, public ::testing::WithParamInterface<LineCase> {};

// The telemetry line: "%d\r\n" gains the console's own carriage return before the line feed.
TEST_P(TelemetryLineTest, SendsDigitsThenCrCrLf) {
  const LineCase c = GetParam();
  UARTprintf("%d\r\n", c.value);
  EXPECT_EQ(chip.uart_sent(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TelemetryLineTest,
    ::testing::Values(
        LineCase{0, {'0', 0x0D, 0x0D, 0x0A}}, LineCase{-1, {'-', '1', 0x0D, 0x0D, 0x0A}},
        LineCase{-1000, {'-', '1', '0', '0', '0', 0x0D, 0x0D, 0x0A}},
        LineCase{2147483647, {'2', '1', '4', '7', '4', '8', '3', '6', '4', '7', 0x0D, 0x0D, 0x0A}},
        LineCase{INT32_MIN,
                 {'-', '2', '1', '4', '7', '4', '8', '3', '6', '4', '8', 0x0D, 0x0D, 0x0A}}));

TEST_F(ConsoleTest, OtherConversionsAndPlainText) {
  UARTprintf("a%ub%xc%Xd%ce%sf%%g\nh", 4000000000u, 0xbeefu, 0xbeefu, 'Q', "str");
  EXPECT_EQ(sent(), "a4000000000bbeefcBEEFdQestrf%g\r\nh");
}

TEST_F(ConsoleTest, UnknownConversionIsSentAsWritten) {
  UARTprintf("%q %");
  EXPECT_EQ(sent(), "%q %");
}

// 40 bytes do not fit the 16-byte FIFO and the shift register: the console waits for room, and
// the waiting is simulated time in which the line drains.
TEST_F(ConsoleTest, WaitsForRoomWhileTheFifoIsFull) {
  const std::string text(40, 'x');
  const uint64_t start = chip.clock();
  UARTprintf(text.c_str());
  EXPECT_EQ(sent(), text) << "no byte was dropped";
  EXPECT_EQ(chip.uart0().lost_transmit_bytes(), 0u);
  const uint64_t frame = 10 * 16 * 31;
  EXPECT_GE(chip.clock() - start, (40 - 17) * frame);
  EXPECT_LT(chip.clock() - start, (40 - 16) * frame);
}

}  // namespace
}  // namespace chip_test
