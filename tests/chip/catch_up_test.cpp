// The counting peripherals run behind the clock and catch up when looked at: what they show at a
// clock must not depend on how the time up to it was passed, nor on what else was looked at.
#include <gtest/gtest.h>

#include <vector>

#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "sim/chip/bench_wiring.h"
#include "sim/chip/bus_fault.h"
#include "sim/chip/chip.h"
#include "sim/chip/host_binding.h"

namespace chip_test {
namespace {

constexpr uint32_t kQeiTime = periph::kQei1Base + 0x014;
constexpr uint32_t kQeiSpeed = periph::kQei1Base + 0x01C;
constexpr uint32_t kQeiPos = periph::kQei1Base + 0x008;
constexpr uint32_t kTimerBValue = periph::kTimer0Base + 0x054;
constexpr uint32_t kSysTickCurrent = 0xE000E018;
constexpr uint32_t kUartFlags = periph::kUart0Base + 0x018;

// SysTick, the drive's PWM on PF1, the QEI's velocity timer and a UART with bytes to send, all
// running at once.
void Configure(sim::chip::Chip& chip) {
  sim::chip::bind(&chip);
  SysCtlPeripheralEnable(periph::kTimer0);
  SysCtlPeripheralEnable(periph::kGpioF);
  SysCtlPeripheralEnable(periph::kGpioC);
  SysCtlPeripheralEnable(periph::kQei1);
  SysCtlPeripheralEnable(periph::kUart0);
  GPIOPinConfigure(periph::kPF1_T0CCP1);
  GPIOPinTypeTimer(periph::kGpioPortF, 0x02);
  TimerConfigure(periph::kTimer0Base, periph::kTimerSplitPairBPwm);
  TimerLoadSet(periph::kTimer0Base, periph::kTimerB, 1000);
  TimerMatchSet(periph::kTimer0Base, periph::kTimerB, 300);
  TimerEnable(periph::kTimer0Base, periph::kTimerB);
  QEIConfigure(periph::kQei1Base, periph::kQeiCaptureBothPhases, 0xFFFFFFFF);
  QEIVelocityConfigure(periph::kQei1Base, 0, 120000);  // a period spans rounds
  QEIVelocityEnable(periph::kQei1Base);
  QEIEnable(periph::kQei1Base);
  UARTConfigSetExpClk(periph::kUart0Base, 57142857, 115200, periph::kUart8N1);
  for (uint32_t byte : {'1', '2', '3', '\r', '\n'}) chip.write32(periph::kUart0Base, byte);
  SysTickPeriodSet(2500);
  SysTickEnable();
  sim::chip::bind(nullptr);
}

struct Seen {
  uint32_t systick, timer, qei_time, qei_speed, qei_position, uart_flags;
  uint64_t wraps;
  bool pf1, pending;
  std::vector<uint64_t> sent_at;
  bool operator==(const Seen&) const = default;
};

Seen Look(sim::chip::Chip& chip) {
  Seen s{chip.read32(kSysTickCurrent), chip.read32(kTimerBValue),
         chip.read32(kQeiTime),        chip.read32(kQeiSpeed),
         chip.read32(kQeiPos),         chip.read32(kUartFlags),
         chip.systick_wraps(),         chip.pin('F', 1),
         chip.systick_pending(),       {}};
  for (const sim::chip::SerialByte& b : chip.uart_transmitted()) s.sent_at.push_back(b.clock);
  return s;
}

TEST(CatchUp, SlicingAndLookingChangeNothing) {
  // One chip passes each stretch in one advance; the other in odd pieces, asking about other
  // blocks in between. Edges arrive at the same clocks on both.
  sim::chip::Chip whole, sliced;
  Configure(whole);
  Configure(sliced);
  ASSERT_EQ(whole.clock(), sliced.clock());
  const uint64_t pieces[] = {1, 3, 997, 4, 2500, 6999, 13, 40000};
  for (int round = 0; round < 6; round++) {
    uint64_t stretch = 0;
    for (uint64_t piece : pieces) {
      sliced.advance(piece);
      stretch += piece;
      // Looking between pieces (at another block, or at one of the counters, which then catches
      // up early) must not disturb anything.
      if (piece % 2) (void)sliced.pin('D', 2);
      if (piece > 100) {
        (void)sliced.irq_pending(sim::chip::Chip::kUart0Line);
        (void)sliced.read32(kQeiPos);
        (void)sliced.read32(kTimerBValue);
      }
    }
    whole.advance(stretch);
    whole.qei_count_edges(round * 5 - 7);
    sliced.qei_count_edges(round * 5 - 7);
    EXPECT_EQ(Look(whole), Look(sliced)) << "round " << round;
  }
  EXPECT_GE(whole.uart_transmitted().size(), 5u);
  EXPECT_GT(whole.systick_wraps(), 0u);
}

// The reset pin: every block of the table back to power-on, whichever state each was left in,
// while the bench's logs of bytes sent and the replay's hold stay.
TEST(PowerOnReset, EveryBlockIsFreshTheBenchsLogsAndHoldStay) {
  sim::chip::Chip used, fresh;
  Configure(used);
  used.advance(60000);
  used.qei_count_edges(123);
  sim::chip::BenchWiring(used).hold_encoder_readings(true);
  used.write32(0xE000E100, 1u << 5);  // ISER0: the UART0 line
  used.write32(0xE000E404, 0x2000);   // its priority
  const std::vector<uint8_t> sent = used.uart_sent();
  ASSERT_FALSE(sent.empty());
  used.power_on_reset();

  EXPECT_EQ(used.read32(kSysTickCurrent), fresh.read32(kSysTickCurrent));
  EXPECT_FALSE(used.systick_pending());
  for (uint32_t address :
       {0xE000E010u, 0xE000E014u, 0xE000E100u, 0xE000E404u, 0x400FE104u, 0x400FE108u}) {
    EXPECT_EQ(used.read32(address), fresh.read32(address)) << sim::chip::hex32(address);
  }
  // The gated blocks answer only once clocked again: then as fresh ones do.
  Configure(used);
  Configure(fresh);
  sim::chip::BenchWiring(fresh).hold_encoder_readings(true);
  used.advance(5000);
  fresh.advance(5000);
  for (sim::chip::Chip* chip : {&used, &fresh}) chip->qei_count_edges(40);
  EXPECT_EQ(Look(used).timer, Look(fresh).timer);
  EXPECT_EQ(Look(used).qei_position, 0u) << "the readings stay held across the reset";
  EXPECT_EQ(Look(used).uart_flags, Look(fresh).uart_flags);
  EXPECT_EQ(used.pin('F', 1), fresh.pin('F', 1));
  EXPECT_EQ(std::vector<uint8_t>(used.uart_sent().begin(), used.uart_sent().begin() + 5), sent)
      << "the log of bytes sent goes on";
}

}  // namespace
}  // namespace chip_test
