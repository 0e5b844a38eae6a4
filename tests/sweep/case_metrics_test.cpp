// The metrics of one case, from ticks whose response is known by construction.
#include "sim/sweep/case_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "sim/bench/machine/host_machine.h"
#include "tests/sweep/motorctl_image.h"

namespace {

using sim::bench::TickRecord;

class CaseMetricsTest : public ::testing::Test {
 protected:
  CaseMetricsTest() : machine_(Motorctl_Image()) {
    machine_.reset();
    spec_.steady_seconds = 0.05;  // the last 10 ticks
    spec_.hold = {5.0, 0.05};
  }

  // Ticks 5 ms apart of the velocity loop: setpoint and measurement per tick.
  std::map<std::string, std::string> Metrics(const std::vector<std::pair<int, int>>& ticks,
                                             const std::vector<double>& out = {}) {
    sim::sweep::CaseMetrics metrics(spec_, machine_);
    for (size_t n = 0; n < ticks.size(); n++) {
      TickRecord r{};
      r.tick = n + 1;
      r.time_s = 0.005 * static_cast<double>(n + 1);
      r.set_frequency = ticks[n].first;
      r.frequency = ticks[n].second;
      r.out = n < out.size() ? out[n] : 0.0;
      r.pd2 = r.out >= 0.0;
      r.speed_edges_per_s = std::nan("");
      metrics.add(r, machine_);
    }
    std::map<std::string, std::string> fields;
    for (const auto& [name, text] : metrics.fields()) fields[name] = text;
    return fields;
  }

  sim::bench::HostMachine machine_;
  sim::sweep::SweepSpec spec_;
};

TEST_F(CaseMetricsTest, AStepResponseGivesRiseOvershootAndSettling) {
  // Setpoint 0, then 100 from tick 5; the signal climbs 0, 20, ..., 120 and settles at 101.
  std::vector<std::pair<int, int>> ticks(4, {0, 0});
  for (int y = 0; y <= 120; y += 20) ticks.push_back({100, y});
  for (int n = 0; n < 3; n++) ticks.push_back({100, 110});
  for (int n = 0; n < 20; n++) ticks.push_back({100, 101});
  const auto m = Metrics(ticks);
  EXPECT_NEAR(std::stod(m.at("rise_time")), 0.02, 1e-12);  // 20 at tick 6, 100 at tick 10
  EXPECT_NEAR(std::stod(m.at("overshoot")), 20.0, 1e-9);
  // Outside +-2 % until the last 110 (tick 14), outside +-5 % the same; 101 is inside both.
  EXPECT_NEAR(std::stod(m.at("settling_2")), 0.05, 1e-12);
  EXPECT_NEAR(std::stod(m.at("settling_5")), 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(std::stod(m.at("steady_error")), 1.0);
  EXPECT_EQ(m.at("holds"), "yes");
  EXPECT_DOUBLE_EQ(std::stod(m.at("mean_signal")), 101.0);
  EXPECT_EQ(m.at("first_nonfinite"), "");
}

TEST_F(CaseMetricsTest, WithoutAStepTheStepMetricsAreEmptyNotZero) {
  const auto m = Metrics(std::vector<std::pair<int, int>>(50, {0, 3}), {999, -999, -999, 5});
  for (const char* name :
       {"rise_time", "overshoot", "settling_2", "settling_5", "iae", "ise", "steady_error"}) {
    EXPECT_EQ(m.at(name), "") << name;
  }
  EXPECT_EQ(m.at("holds"), "no");  // 3 is outside +-5 % of 0
  EXPECT_DOUBLE_EQ(std::stod(m.at("saturation")), 100.0 * 3 / 50);
  EXPECT_NEAR(std::stod(m.at("reversals")), 2.0 / 0.25, 1e-9);  // two changes of PD2 in 0.25 s
}

TEST_F(CaseMetricsTest, ASignalThatNeverSettlesHasNoSettlingTime) {
  std::vector<std::pair<int, int>> ticks = {{0, 0}, {100, 0}};
  for (int n = 0; n < 30; n++) ticks.push_back({100, n % 2 ? 150 : 50});
  const auto m = Metrics(ticks);
  EXPECT_EQ(m.at("settling_2"), "");
  EXPECT_EQ(m.at("settling_5"), "");
  EXPECT_EQ(m.at("holds"), "no");
  EXPECT_NEAR(std::stod(m.at("overshoot")), 50.0, 1e-9);
}

}  // namespace
