// Realtime pacing on a fake wall clock: ticks go out at their simulated times, and after the
// bench fell behind they keep their spacing from where it is instead of racing to catch up.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sim/bench/cli/realtime_pacer.h"

namespace {

constexpr double kTick = 0.005;

struct FakeBench {
  double now = 1000.0;
  sim::bench::RealtimePacer pacer{[this] { return now; },
                                  [this](double until) { now = std::max(now, until); }};
  std::vector<double> released;  // wall time each tick went out
  double held = 0.0;             // wall time the bench was held on purpose, in all

  // `work(n)`: wall time tick n takes after its release.
  template <typename Work>
  void run(int ticks, Work work) {
    for (int n = 0; n < ticks; n++) {
      pacer.wait_until(n * kTick, held);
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
  bench.run(400, [](int n) { return n == 100 ? 4.0 + 0.001 : 0.001; });  // held up, unannounced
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

TEST(RealtimePacer, AHoldIsReportedAsAHoldAndOnlyTheRestAsAStall) {
  // {wall time the bench was held before tick 101, the time it took beyond that, what it says}
  const struct {
    double held, beyond;
    uint64_t holds, stalls;
    const char* says;
  } cases[] = {
      {4.0, 0.0, 1, 0, "realtime: held 1 time, 4.000 s in all (console pause or debugger halt), "},
      {4.0, 0.5, 1, 1,
       "held 1 time, 4.000 s in all (console pause or debugger halt); 1 stall, "
       "0.496 s in all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    FakeBench bench;
    bench.run(400, [&](int n) {
      if (n != 100) return 0.001;
      bench.held += c.held;
      return c.held + c.beyond + 0.001;
    });
    bench.expect_never_faster_than_wall();
    EXPECT_NEAR(bench.released[399] - bench.released[101], 298 * kTick, 1e-9);
    EXPECT_EQ(bench.pacer.holds().count, c.holds);
    EXPECT_EQ(bench.pacer.stalls().count, c.stalls);
    EXPECT_NE(bench.pacer.report().find(c.says), std::string::npos) << bench.pacer.report();
  }
}

TEST(RealtimePacer, AHostTooSlowForRealTimeRunsAtItsOwnPaceWithoutStalls) {
  FakeBench bench;
  bench.run(400, [](int) { return 1.2 * kTick; });
  bench.expect_never_faster_than_wall();
  EXPECT_EQ(bench.pacer.stalls().count, 0u);
  EXPECT_EQ(bench.pacer.report(), "");
}

}  // namespace
