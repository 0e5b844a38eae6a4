// The run's digest keeps only the first and last sample of each stretch of one value after the
// last setpoint step: the step response from it must be the one of every sample. A setpoint
// written before start-up is a step too, and the summary says what a step was measured from.
#include "sim/bench/outputs/run_digest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/bench/outputs/step_response.h"
#include "sim/bench/runner/session.h"

namespace sim::bench {
namespace {

TickRecord Velocity_Tick(uint64_t tick, int32_t setpoint, int32_t frequency) {
  TickRecord r{};
  r.tick = tick;
  r.time_s = 0.005 * static_cast<double>(tick);
  r.controller = 2;
  r.velocity_position = 0;
  r.set_frequency = setpoint;
  r.frequency = frequency;
  return r;
}

TEST(RunDigest, StepResponseIsTheOneOfEverySample) {
  struct Case {
    const char* what;
    int32_t (*measured)(int n);  // the measurement n ticks after the step
    size_t most_kept;            // samples the digest may keep of the 3000
  };
  const Case cases[] = {
      {"held in one-second windows, overshooting",
       [](int n) {
         const double t = (n / 200) * 1.0;
         return static_cast<int32_t>(150.0 * (1.0 - std::exp(-t)) + 40.0 * std::sin(t));
       },
       30},
      {"jittering by one edge every tick", [](int n) { return 149 + n % 2; }, 3000},
      {"never getting there", [](int n) { return n < 500 ? 0 : 20; }, 4},
      {"settled at once", [](int) { return 150; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDigest digest;
    for (uint64_t tick = 1; tick <= 50; tick++) digest.add(Velocity_Tick(tick, 0, 0));
    std::vector<double> t, y;
    for (int n = 0; n < 3000; n++) {
      const TickRecord r = Velocity_Tick(51 + n, 150, c.measured(n));
      digest.add(r);
      t.push_back(r.time_s);
      y.push_back(r.frequency);
    }
    ASSERT_TRUE(digest.last_step());
    const RunDigest::SetpointStep& step = *digest.last_step();
    EXPECT_EQ(step.from, 0.0);
    EXPECT_EQ(step.to, 150.0);
    EXPECT_LE(step.t.size(), c.most_kept);
    const StepResponse full = Analyse_Step(t, y, y.front(), 150.0);
    const StepResponse kept = Analyse_Step(step.t, step.y, step.y.front(), 150.0);
    EXPECT_EQ(kept.step_time_s, full.step_time_s);
    EXPECT_EQ(kept.rise_s, full.rise_s);
    EXPECT_EQ(kept.overshoot_percent, full.overshoot_percent);
    EXPECT_EQ(kept.settling_s, full.settling_s);
    EXPECT_EQ(kept.final_value, full.final_value);
  }
}

TEST(RunDigest, TheStepsSeriesEndsWhereTheModeChanges) {
  RunDigest digest;
  digest.add(Velocity_Tick(1, 0, 0));
  for (uint64_t tick = 2; tick <= 100; tick++) digest.add(Velocity_Tick(tick, 150, 100));
  for (uint64_t tick = 101; tick <= 200; tick++) {
    TickRecord r = Velocity_Tick(tick, 150, 7);
    r.controller = 1;  // adaptive from here: no longer the step's mode
    r.velocity_model = 1;
    digest.add(r);
  }
  ASSERT_TRUE(digest.last_step());
  EXPECT_EQ(digest.last_step()->y.back(), 100.0);
  EXPECT_EQ(digest.last_step()->t.back(), 0.5);
  ASSERT_EQ(digest.modes().size(), 2u);
  EXPECT_EQ(digest.modes()[1].tick, 101u);
  EXPECT_EQ(digest.count(), 200u);
}

TEST(RunDigest, ASetpointWrittenBeforeStartUpIsAStepFromTheResetValue) {
  // {setpoint at reset, setpoint on the first tick, a step expected}
  const struct {
    int32_t at_reset, first;
    bool step;
  } cases[] = {{0, 150, true}, {0, 0, false}, {-40, 150, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    RunDigest digest;
    digest.start_from(c.at_reset, 0);
    for (uint64_t tick = 1; tick <= 10; tick++) digest.add(Velocity_Tick(tick, c.first, 3));
    ASSERT_EQ(digest.last_step().has_value(), c.step);
    if (!c.step) continue;
    EXPECT_TRUE(digest.last_step()->before_start_up);
    EXPECT_EQ(digest.last_step()->from, c.at_reset);
    EXPECT_EQ(digest.last_step()->to, c.first);
    EXPECT_EQ(digest.last_step()->t.front(), 0.005);
  }
}

// The summary says what the step response was measured from: the measurement at the step, which
// is the old setpoint only when the loop had got there.
TEST(RunDigest, TheSummarySaysWhereTheStepWasMeasuredFrom) {
  const struct {
    int32_t at_step;
    const char* says;
  } cases[] = {
      {-195,
       "Set_Frequency 150 -> 100 at 0.255 s (PID velocity)\n"
       "    measured from Frequency at the step, -195 (the loop was not at the old "
       "setpoint)\n"
       "    rise time 10-90 %: 0.000 s (past 10 % and 90 % in one tick)\n"
       "    overshoot: 32.2 %\n"},
      {151,
       "measured from Frequency at the step, 151 (the old setpoint)\n"
       "    rise time 10-90 %: 0.000 s (past 10 % and 90 % in one tick)\n"
       "    overshoot: 0.0 %\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at_step);
    SessionResult result;
    for (uint64_t tick = 1; tick <= 50; tick++) result.digest.add(Velocity_Tick(tick, 150, 150));
    result.digest.add(Velocity_Tick(51, 100, c.at_step));
    result.digest.add(Velocity_Tick(52, 100, 195));
    for (uint64_t tick = 53; tick <= 100; tick++) result.digest.add(Velocity_Tick(tick, 100, 100));
    const std::string summary = Summary(SessionConfig{}, result);
    EXPECT_NE(summary.find(c.says), std::string::npos) << summary;
  }
}

}  // namespace
}  // namespace sim::bench
