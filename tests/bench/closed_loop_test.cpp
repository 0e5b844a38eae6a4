// The firmware's PID loops closed around the default motor on the bench.
#include <gtest/gtest.h>

#include <cmath>

#include "board/state_table.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/bench/outputs/step_response.h"
#include "sim/bench/runner/session.h"

int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

namespace {

using sim::bench::TickRecord;

std::vector<TickRecord> Run_Bench(double seconds, const std::vector<std::string>& sets) {
  sim::bench::HostMachine machine({motorctl_main, SysTickIntHandler, UART0IntHandler,
                                   state_table::entries(), state_table::restore_start_values});
  sim::bench::SessionConfig config;
  config.seconds = seconds;
  config.keep_ticks = true;
  for (const std::string& s : sets) config.writes.push_back(sim::bench::Parse_Set(machine, s));
  return sim::bench::Run_Session(machine, config).ticks;
}

TEST(ClosedLoop, PidPositionSettlesOnAStep) {
  const auto ticks = Run_Bench(12.0, {"Velocity_Position=1", "Set_Position=400@0.5s"});
  std::vector<double> t, y;
  for (const TickRecord& r : ticks) {
    if (r.time_s < 0.5) continue;
    t.push_back(r.time_s);
    y.push_back(r.position);
  }
  const auto step = sim::bench::Analyse_Step(t, y, 0.0, 400.0);
  ASSERT_TRUE(step.rise_s);
  EXPECT_LT(*step.rise_s, 3.0);
  EXPECT_LT(step.overshoot_percent, 25.0);
  ASSERT_TRUE(step.settling_s);
  EXPECT_LT(*step.settling_s, 10.0);
  EXPECT_NEAR(ticks.back().position, 400, 2);
  for (const TickRecord& r : ticks) EXPECT_EQ(r.frequency, 0);  // the position loop never reports
}

// The velocity measurement is the edge count of the last completed one-second period, so for
// about 200 ticks at a time the loop sees the same error and adds the same 0.02 x error to the
// command each tick: the command ramps in straight lines, the measurement moves in steps once a
// second, and the loop overshoots before it settles.
TEST(ClosedLoop, PidVelocityWithAOnceASecondMeasurement) {
  const auto ticks = Run_Bench(20.0, {"Set_Frequency=150@0.5s"});
  size_t changes = 0, last_change = 0;
  for (size_t n = 1; n < ticks.size(); n++) {
    if (ticks[n].frequency != ticks[n - 1].frequency) {
      if (changes) {
        EXPECT_GE(n - last_change, 199u) << "at tick " << n;
      }
      changes++;
      last_change = n;
    }
    // Between measurement updates the command changes by exactly 0.02 x the error (until the
    // limit), the same on every tick.
    if (n >= 2 && ticks[n].frequency == ticks[n - 1].frequency &&
        ticks[n - 1].frequency == ticks[n - 2].frequency && std::fabs(ticks[n].out) < 999.0 &&
        ticks[n].set_frequency == ticks[n - 1].set_frequency) {
      const double error = ticks[n].set_frequency - ticks[n].frequency;
      EXPECT_EQ(ticks[n].out, ticks[n - 1].out + error * 0.02) << "at tick " << n;
    }
  }
  EXPECT_GE(changes, 10u);
  EXPECT_LE(changes, 21u);
  int32_t peak = 0;
  for (const TickRecord& r : ticks) peak = std::max(peak, r.frequency);
  EXPECT_GT(peak, 160);  // overshoot
  for (size_t n = ticks.size() - 400; n < ticks.size(); n++) {
    EXPECT_NEAR(ticks[n].frequency, 150, 3) << "tick " << n;
  }
}

}  // namespace
