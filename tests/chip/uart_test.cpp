// UART0 through the driver operations: divisors, frame and enables, the transmitter's pace,
// and the receive side with its interrupt conditions.
#include <vector>

#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "bound_chip.h"

namespace chip_test {
namespace {

constexpr uint32_t kBase = periph::kUart0Base;
constexpr uint32_t kDr = 0x000;
constexpr uint32_t kRsr = 0x004;
constexpr uint32_t kFr = 0x018;
constexpr uint32_t kIbrd = 0x024;
constexpr uint32_t kFbrd = 0x028;
constexpr uint32_t kLcrh = 0x02C;
constexpr uint32_t kCtl = 0x030;
constexpr uint32_t kRis = 0x03C;
constexpr uint32_t kFrTxff = 1u << 5;
constexpr uint32_t kFrTxfe = 1u << 7;
constexpr uint32_t kIntRx = 0x10, kIntRt = 0x40, kIntOe = 0x400;

class UartTest : public BoundChip {
 protected:
  void SetUp() override {
    BoundChip::SetUp();
    SysCtlPeripheralEnable(periph::kUart0);
  }
  void configure(uint32_t clock_hz, uint32_t baud = 115200) {
    UARTConfigSetExpClk(kBase, clock_hz, baud, periph::kUart8N1);
  }
};

struct DivisorCase {
  uint32_t clock_hz;
  uint32_t baud;
  uint32_t ibrd, fbrd;
  bool high_speed;
};

class UartDivisorTest : public UartTest, public ::testing::WithParamInterface<DivisorCase> {};

TEST_P(UartDivisorTest, DivisorsFrameAndEnables) {
  const DivisorCase c = GetParam();
  configure(c.clock_hz, c.baud);
  EXPECT_EQ(reg(kBase + kIbrd), c.ibrd);
  EXPECT_EQ(reg(kBase + kFbrd), c.fbrd);
  EXPECT_EQ(chip.uart0().divisor_64ths(), c.ibrd * 64 + c.fbrd) << "latched by the LCRH write";
  EXPECT_EQ(reg(kBase + kLcrh), 0x70u);  // 8N1 with FIFOs
  EXPECT_EQ(reg(kBase + kCtl), 0x301u | (c.high_speed ? 0x20u : 0u));
}

INSTANTIATE_TEST_SUITE_P(Clocks, UartDivisorTest,
                         ::testing::Values(DivisorCase{57142857, 115200, 31, 0, false},
                                           DivisorCase{80000000, 115200, 43, 26, false},
                                           DivisorCase{16000000, 9600, 104, 11, false},
                                           DivisorCase{1000000, 115200, 1, 5, true}));

TEST_F(UartTest, ReconfiguringWaitsForTheCharacterInFlight) {
  configure(57142857);
  chip.write32(kBase + kDr, 'x');
  configure(57142857);
  ASSERT_EQ(chip.uart_transmitted().size(), 1u) << "the frame finished before the disable";
  EXPECT_EQ(chip.uart_transmitted()[0].byte, 'x');
}

// 10 bit times of 16 x 31 clocks: a frame every 4960 clocks at 57.142857 MHz.
TEST_F(UartTest, TransmitterSendsOneFramePerTenBitTimes) {
  configure(57142857);
  const uint64_t start = chip.clock();
  for (int i = 0; i < 18; ++i) chip.write32(kBase + kDr, 'a' + i);
  EXPECT_TRUE(reg(kBase + kFr) & kFrTxff) << "16 in the FIFO, 1 in the shift register";
  EXPECT_EQ(chip.uart_sent().size(), 17u) << "the 18th byte found the FIFO full";
  EXPECT_EQ(chip.uart0().lost_transmit_bytes(), 1u);
  chip.advance(4959);
  EXPECT_TRUE(reg(kBase + kFr) & kFrTxff);
  chip.advance(1);
  EXPECT_FALSE(reg(kBase + kFr) & kFrTxff);
  chip.advance(16 * 4960);
  EXPECT_TRUE(reg(kBase + kFr) & kFrTxfe);
  EXPECT_EQ(reg(kBase + kRis) & 0x20, 0x20u) << "the FIFO drained through its trigger level";
  ASSERT_EQ(chip.uart_transmitted().size(), 17u);
  EXPECT_EQ(chip.uart_transmitted()[0].clock, start + 4960);
  EXPECT_EQ(chip.uart_transmitted()[16].clock, start + 17 * 4960);
}

TEST_F(UartTest, ReceivedBytesRaiseReceiveTimeoutAndOverrun) {
  configure(57142857);
  UARTIntEnable(kBase, periph::kUartIntRx | periph::kUartIntRxTimeout);
  EXPECT_FALSE(UARTCharsAvail(kBase));
  EXPECT_EQ(UARTCharGetNonBlocking(kBase), -1);

  chip.uart_receive('A');
  EXPECT_TRUE(UARTCharsAvail(kBase));
  EXPECT_EQ(UARTIntStatus(kBase, false), 0u) << "below the half-full trigger, before a timeout";
  chip.advance(32 * 16 * 31);  // 32 idle bit times
  EXPECT_EQ(UARTIntStatus(kBase, true), kIntRt);
  EXPECT_TRUE(chip.irq_pending(5));
  EXPECT_EQ(UARTCharGetNonBlocking(kBase), 'A');
  EXPECT_EQ(UARTIntStatus(kBase, false), 0u) << "an empty FIFO ends the timeout";

  for (int i = 0; i < 8; ++i) chip.uart_receive(static_cast<uint8_t>('0' + i));
  EXPECT_EQ(UARTIntStatus(kBase, true), kIntRx);
  for (int i = 8; i < 17; ++i) chip.uart_receive(static_cast<uint8_t>('0' + i));
  EXPECT_EQ(reg(kBase + kRis) & kIntOe, kIntOe) << "the 17th byte overran the FIFO";
  EXPECT_EQ(reg(kBase + kRsr) & 0x8, 0x8u);

  std::vector<int32_t> got;
  while (UARTCharsAvail(kBase)) got.push_back(UARTCharGetNonBlocking(kBase));
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(got.front(), '0');
  EXPECT_EQ(got.back(), '0' + 15);
  UARTIntClear(kBase, kIntRx | kIntRt | kIntOe);
  EXPECT_EQ(UARTIntStatus(kBase, false), 0u);
  EXPECT_FALSE(chip.irq_pending(5));
}

TEST_F(UartTest, DisabledReceiverDropsTheByte) {
  chip.uart_receive('z');
  EXPECT_EQ(chip.uart0().lost_receive_bytes(), 1u);
  configure(57142857);
  EXPECT_FALSE(UARTCharsAvail(kBase));
}

}  // namespace
}  // namespace chip_test
