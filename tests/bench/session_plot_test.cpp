// What the session's figure shows: the estimates under the names of the model each tick ran,
// the applied command on its own axis, the modes from reset.
#include "sim/bench/outputs/session_plot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sim::bench {
namespace {

TickRecord Tick_Of(uint64_t n, bool adaptive, bool position, double out, double out_real) {
  TickRecord r{};
  r.tick = n;
  r.time_s = 0.005 * static_cast<double>(n);
  r.controller = adaptive ? 1 : 0;
  r.velocity_position = position ? 1 : 0;
  r.velocity_model = r.position_model = 1;
  r.out = out;
  r.out_real = out_real;
  r.speed_edges_per_s = std::nan("");
  for (int k = 0; k < 6; k++) r.theta[k] = 10.0 * static_cast<double>(n) + k;  // row k: n0 + k
  return r;
}

const plot::Panel& Panel_Of(const plot::Figure& f, const std::string& starts) {
  for (const plot::Panel& p : f.panels) {
    if (p.title.rfind(starts, 0) == 0) return p;
  }
  throw std::runtime_error("no panel " + starts);
}

const plot::Series& Series_Of(const plot::Panel& p, const std::string& label) {
  for (const plot::Series& s : p.series) {
    if (s.label == label) return s;
  }
  throw std::runtime_error("no series " + label);
}

TEST(SessionFigure, EstimatesAreNamedByTheModelOfEachTick) {
  // PID, then adaptive velocity (ticks 2-3), then adaptive position (ticks 4-5).
  std::vector<TickRecord> ticks = {Tick_Of(1, false, false, 0, 0), Tick_Of(2, true, false, 0, 0),
                                   Tick_Of(3, true, false, 0, 0), Tick_Of(4, true, true, 0, 0),
                                   Tick_Of(5, true, true, 0, 0)};
  plot::Figure f = Session_Figure("motorctl-sim run", ticks);
  const plot::Panel& estimates = Panel_Of(f, "Estimates");
  // Which row of theta each name reads in a velocity tick and in a position tick; -1: none.
  struct Row {
    const char* name;
    int velocity, position;
  };
  for (Row row : {Row{"a1", 0, 0}, Row{"a2", 1, 1}, Row{"a3", -1, 2}, Row{"b1", 2, 3},
                  Row{"b2", 3, 4}, Row{"b3", -1, 5}}) {
    SCOPED_TRACE(row.name);
    const plot::Series& s = Series_Of(estimates, row.name);
    // The value at each tick's time; a run of ticks without one is a single gap (NaN).
    const auto at = [&](double t) {
      for (size_t n = 0; n < s.x.size(); n++) {
        if (s.x[n] == t) return s.y[n];
      }
      return -1.0;  // no point at that time: inside a gap
    };
    EXPECT_TRUE(std::isnan(at(ticks[0].time_s)));  // not an adaptive tick
    for (size_t n = 1; n < ticks.size(); n++) {
      int k = ticks[n].velocity_position == 1 ? row.position : row.velocity;
      if (k >= 0) {
        EXPECT_EQ(at(ticks[n].time_s), ticks[n].theta[k]) << "tick " << ticks[n].tick;
      } else {
        const double y = at(ticks[n].time_s);
        EXPECT_TRUE(std::isnan(y) || y == -1.0) << "tick " << ticks[n].tick;
      }
    }
  }
  EXPECT_EQ(f.title, "motorctl-sim run");
  EXPECT_EQ(f.x_min, 0.0);
  ASSERT_EQ(f.modes.size(), 3u);
  EXPECT_EQ(f.modes[0].x, 0.0);  // from reset
  EXPECT_EQ(f.modes[0].label, "PID velocity");
  EXPECT_EQ(f.modes[1].x, ticks[1].time_s);
  EXPECT_EQ(f.modes[2].label, "adaptive position, fast model");
}

TEST(SessionFigure, TheAppliedCommandHasItsOwnAxisApartFromTheUnlimitedOne) {
  std::vector<TickRecord> ticks = {Tick_Of(1, true, false, 999, 1e6),
                                   Tick_Of(2, true, false, -999, -20),
                                   Tick_Of(3, false, false, 500, 0)};
  plot::Figure f = Session_Figure("t", ticks);
  const plot::Panel& command = Panel_Of(f, "Command applied");
  ASSERT_EQ(command.series.size(), 1u);
  EXPECT_EQ(command.series[0].y, (std::vector<double>{999, -999, 500}));
  const plot::Panel& law = Panel_Of(f, "Adaptive law");
  ASSERT_EQ(law.series.size(), 1u);
  EXPECT_EQ(law.series[0].y[0], kOutRealShown);  // held at the edge, and the title says so
  EXPECT_NE(law.title.find("+-5000"), std::string::npos);
  EXPECT_EQ(law.series[0].y[1], -20);
  EXPECT_TRUE(std::isnan(law.series[0].y[2]));  // a PID tick
  // Velocity only: the estimates are those of the velocity model.
  std::vector<std::string> names;
  for (const plot::Series& s : Panel_Of(f, "Estimates").series) names.push_back(s.label);
  EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
}

TEST(SessionFigure, EachSetpointWriteIsMarkedOnItsLoopsTimeAxis) {
  std::vector<TickRecord> ticks;
  for (uint64_t n = 1; n <= 6; n++) ticks.push_back(Tick_Of(n, false, n > 3, 0, 0));
  ticks[1].set_frequency = ticks[2].set_frequency = 150;         // written before tick 2
  for (uint64_t n = 4; n < 6; n++) ticks[n].set_position = 400;  // before tick 5
  plot::Figure f = Session_Figure("t", ticks);
  EXPECT_EQ(Panel_Of(f, "Velocity").x_marks, (std::vector<double>{0.010, 0.020}))
      << "150 at tick 2, back to 0 at tick 4";
  EXPECT_EQ(Panel_Of(f, "Position").x_marks, (std::vector<double>{0.025}));
}

}  // namespace
}  // namespace sim::bench
