// The chip's next event: every runner steps to it, so an interrupt that time alone raises must
// fall due exactly there, neither later (a late handler) nor unseen.
#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "board/driver_ops.h"
#include "board/peripherals.h"
#include "bound_chip.h"
#include "sim/chip/bench_wiring.h"

namespace chip_test {
namespace {

constexpr uint32_t kTimerCtl = periph::kTimer0Base + 0x00C;
constexpr uint32_t kTimerImr = periph::kTimer0Base + 0x018;
constexpr uint32_t kQeiInten = periph::kQei1Base + 0x020;
constexpr uint32_t kQeiIntTimer = 1u << 1;
constexpr uint32_t kStCurrent = 0xE000E018;

struct TimedSource {
  const char* name;
  unsigned line;  // the interrupt line it raises; 0 with SysTick, which has none
  std::function<void(sim::chip::Chip&)> start;
};

void Uart_Receive_Timeout(sim::chip::Chip& chip) {
  SysCtlPeripheralEnable(periph::kUart0);
  UARTConfigSetExpClk(periph::kUart0Base, 57142857, 115200, periph::kUart8N1);
  UARTIntEnable(periph::kUart0Base, periph::kUartIntRxTimeout);
  chip.uart_receive('A');  // below the trigger level: only the timeout raises the line
}

void Timer0_A_Time_Out(sim::chip::Chip& chip) {
  SysCtlPeripheralEnable(periph::kTimer0);
  TimerConfigure(periph::kTimer0Base, 0x00000002);  // 32-bit periodic
  TimerLoadSet(periph::kTimer0Base, 0x00FF, 4999);
  chip.write32(kTimerImr, 0x1);
  chip.write32(kTimerCtl, 0x1);
}

void Qei1_Period_End(sim::chip::Chip& chip) {
  SysCtlPeripheralEnable(periph::kGpioC);
  SysCtlPeripheralEnable(periph::kQei1);
  QEIConfigure(periph::kQei1Base, periph::kQeiCaptureBothPhases, 0xFFFFFFFF);
  QEIVelocityConfigure(periph::kQei1Base, 0, 7000);
  QEIVelocityEnable(periph::kQei1Base);
  QEIEnable(periph::kQei1Base);
  chip.write32(kQeiInten, kQeiIntTimer);
  sim::chip::BenchWiring(chip).hold_encoder_readings(
      true);  // held readings: the interrupt alone makes the end an event
}

void Sys_Tick_Wrap(sim::chip::Chip& chip) {
  SysTickPeriodSet(3000);
  SysTickIntEnable();
  chip.write32(kStCurrent, 0);
  SysTickEnable();
}

void PrintTo(const TimedSource& source, std::ostream* os) {
  *os << source.name;
}

bool Raised(sim::chip::Chip& chip, const TimedSource& source) {
  return source.line != 0 ? chip.irq_pending(source.line) : chip.systick_pending();
}

class NextEventTest : public BoundChip, public ::testing::WithParamInterface<TimedSource> {};

TEST_P(NextEventTest, TheSourceRaisesItsLineExactlyAtTheChipsNextEvent) {
  const TimedSource& source = GetParam();
  source.start(chip);
  for (int round = 0; round < 2; ++round) {
    const uint64_t next = chip.clocks_to_next_event();
    ASSERT_NE(next, UINT64_MAX) << source.name;
    ASSERT_GT(next, 0u) << source.name;
    chip.advance(next - 1);
    EXPECT_FALSE(Raised(chip, source)) << source.name << " a clock before the event";
    chip.advance(1);
    EXPECT_TRUE(Raised(chip, source)) << source.name << " at the event";
    if (source.line == 0) {
      chip.clear_systick_pending();
    } else if (source.line == sim::chip::Chip::kUart0Line) {
      break;  // the timeout fires once per byte
    } else {
      chip.clear_irq_pending(source.line);
      chip.write32(source.line == sim::chip::Chip::kQei1Line ? periph::kQei1Base + 0x028
                                                             : periph::kTimer0Base + 0x024,
                   0xFFFF);  // ISC / ICR: the status clears, the next period is the next event
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, NextEventTest,
    ::testing::Values(TimedSource{"UART0 receive timeout", 5, Uart_Receive_Timeout},
                      TimedSource{"Timer0 A time-out", 19, Timer0_A_Time_Out},
                      TimedSource{"QEI1 velocity period end", 38, Qei1_Period_End},
                      TimedSource{"SysTick wrap", 0, Sys_Tick_Wrap}),
    [](const ::testing::TestParamInfo<TimedSource>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST_F(NextEventTest, MaskedSourcesAndHeldReadingsAreNoEvents) {
  Timer0_A_Time_Out(chip);
  chip.write32(kTimerImr, 0);
  Qei1_Period_End(chip);
  chip.write32(kQeiInten, 0);  // held and masked: the period's end changes nothing
  SysCtlPeripheralEnable(periph::kUart0);
  UARTConfigSetExpClk(periph::kUart0Base, 57142857, 115200, periph::kUart8N1);
  chip.uart_receive('A');  // its timeout is masked
  EXPECT_EQ(chip.clocks_to_next_event(), UINT64_MAX);

  sim::chip::BenchWiring(chip).hold_encoder_readings(
      false);  // counting again: the edges must reach the period's end
  EXPECT_LE(chip.clocks_to_next_event(), 7000u);
}

}  // namespace
}  // namespace chip_test
