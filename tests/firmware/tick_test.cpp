// The sampling tick on the running firmware: which step each setting combination runs, the two
// timing pulses and one telemetry line per tick.
#include <gtest/gtest.h>

#include "board/peripherals.h"
#include "core/Systick.h"
#include "tests/firmware/motorctl_host.h"

namespace {

using Tick = MotorctlTest;

enum class Step { PidVelocity, PidPosition, AdaptiveVelocity, AdaptivePosition };

// Each step leaves a distinct trace: the PID steps move no history, the adaptive ones shift
// the measurement they took into pre_Frequency or pre_Position.
Step Observed_Step() {
  if (pre_Frequency == 7) return Step::AdaptiveVelocity;
  if (pre_Position == 11) return Step::AdaptivePosition;
  if (Frequency == 7) return Step::PidVelocity;
  return Step::PidPosition;
}

TEST_F(Tick, DispatchBySettings) {
  struct Case {
    uint8_t velocity_position, controller;
    Step step;
  };
  const Case cases[] = {
      {0, 0, Step::PidVelocity},        {1, 0, Step::PidPosition}, {0, 1, Step::AdaptiveVelocity},
      {1, 1, Step::AdaptivePosition},   {0, 2, Step::PidVelocity}, {0, 255, Step::PidVelocity},
      {1, 2, Step::PidPosition},        {2, 0, Step::PidVelocity}, {2, 1, Step::AdaptiveVelocity},
      {255, 1, Step::AdaptiveVelocity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Velocity_Position " << int(c.velocity_position)
                                    << ", Controller " << int(c.controller));
    machine.reset();
    Boot();
    Encoder(7, 1, 11);
    Velocity_Position = c.velocity_position;
    Controller = c.controller;
    Ticks(1);
    EXPECT_EQ(Observed_Step(), c.step);
    if (c.step == Step::PidVelocity || c.step == Step::AdaptiveVelocity) {
      EXPECT_EQ(Position, 0);
      EXPECT_EQ(Take_Line(), "7\r\r\n");
    } else {
      EXPECT_EQ(Frequency, 0);
      EXPECT_EQ(Take_Line(), "0\r\r\n");
    }
  }
}

TEST_F(Tick, AdaptiveStepEstimatesFromThisTicksCommandAndReportsLast) {
  Boot();
  Controller = 1;
  Set_Frequency = 300;
  Encoder(9, 1, 0);
  Ticks(1);
  EXPECT_EQ(pre_out, out);  // the estimator saw this tick's applied command
  EXPECT_EQ(pre_Frequency, 9);
  EXPECT_EQ(Take_Line(), "9\r\r\n");
}

TEST_F(Tick, TwoTimingPulsesPerTickTheSecondAfterTheStep) {
  Boot();
  EXPECT_FALSE(chip().pin('D', 3));  // low from start-up until the first tick
  EXPECT_FALSE(chip().pin('D', 2));
  chip().set_access_log(true);
  for (uint8_t controller : {0, 1}) {
    Controller = controller;
    const size_t first = chip().access_log().size();
    Ticks(1);
    const auto& log = chip().access_log();
    // Writes of the port D data register that change PD3, and the telemetry bytes.
    std::vector<int> pd3_levels;
    size_t last_uart_byte = 0, second_pulse = 0;
    int level = -1;
    for (size_t n = first; n < log.size(); n++) {
      if (!log[n].write) continue;
      if (log[n].address == periph::kPortDData) {
        const int now = (log[n].value & periph::kPD3) ? 1 : 0;
        if (now != level) {
          pd3_levels.push_back(now);
          if (pd3_levels.size() == 3) second_pulse = n;
        }
        level = now;
      }
      if (log[n].address == periph::kUart0Base) last_uart_byte = n;
    }
    EXPECT_EQ(pd3_levels, (std::vector<int>{0, 1, 0, 1})) << "Controller " << int(controller);
    EXPECT_GT(second_pulse, last_uart_byte);
    EXPECT_TRUE(chip().pin('D', 3));  // high between ticks
  }
}

TEST_F(Tick, OneLinePerTickWithTheStartValues) {
  Boot();
  Ticks(20);
  EXPECT_EQ(Take_Line(), [] {
    std::string lines;
    for (int n = 0; n < 20; n++) lines += "0\r\r\n";
    return lines;
  }());
  EXPECT_EQ(out, 0.0);
  EXPECT_TRUE(PD2());
  EXPECT_EQ(Compare(), 0u);
}

TEST_F(Tick, TicksComeEvery285714Clocks) {
  Boot();
  std::vector<uint64_t> starts;
  machine.before_tick = [&](uint64_t) { starts.push_back(chip().clock()); };
  Ticks(4);
  ASSERT_EQ(starts.size(), 4u);
  for (size_t n = 1; n < starts.size(); n++) EXPECT_EQ(starts[n] - starts[n - 1], kTickClocks);
}

}  // namespace
