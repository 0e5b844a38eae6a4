// Realtime pacing on a fake wall clock: ticks go out at their simulated times, and after the
// bench fell behind they keep their spacing from where it is instead of racing to catch up.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/bench/realtime_pacer.h"

namespace {

constexpr double kTick = 0.005;

struct FakeBench {
  double now = 1000.0;
  sim::bench::RealtimePacer pacer{[this] { return now; },
                                  [this](double until) { now = std::max(now, until); }};
  std::vector<double> released;  // wall time each tick went out

  // `work(n)`: wall time tick n takes after its release.
  template <typename Work>
  void run(int ticks, Work work) {
    for (int n = 0; n < ticks; n++) {
      pacer.wait_until(n * kTick);
      released.push_back(now);
      now += work(n);
    }
  }
  void expect_never_faster_than_wall() const {
    for (size_t n = 1; n < released.size(); n++) {
      EXPECT_GE(released[n] - released[n - 1], kTick - 1e-9) << "tick " << n;
    }
  }
};

TEST(RealtimePacer, AHaltIsReportedAndNotCaughtUp) {
  FakeBench bench;
  bench.run(400, [](int n) { return n == 100 ? 4.0 + 0.001 : 0.001; });  // a debugger halt
  bench.expect_never_faster_than_wall();
  // Before and after the halt the ticks keep their period exactly.
  EXPECT_NEAR(bench.released[99] - bench.released[0], 99 * kTick, 1e-9);
  EXPECT_NEAR(bench.released[399] - bench.released[101], 298 * kTick, 1e-9);
  const auto& stalls = bench.pacer.stalls();
  EXPECT_EQ(stalls.count, 1u);
  EXPECT_NEAR(stalls.longest_s, 4.0 - 0.004, 1e-9);
  EXPECT_NEAR(stalls.longest_at_s, 101 * kTick, 1e-12);
  EXPECT_NE(bench.pacer.report().find("1 stall, 3.996 s"), std::string::npos)
      << bench.pacer.report();
}

TEST(RealtimePacer, AHostTooSlowForRealTimeRunsAtItsOwnPaceWithoutStalls) {
  FakeBench bench;
  bench.run(400, [](int) { return 1.2 * kTick; });
  bench.expect_never_faster_than_wall();
  EXPECT_EQ(bench.pacer.stalls().count, 0u);
  EXPECT_EQ(bench.pacer.report(), "");
}

}  // namespace
