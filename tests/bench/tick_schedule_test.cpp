// Times name ticks on the bench's tick schedule (tick k due k periods after reset), not on the
// chip's clock: a run's length and a write's time give the same ticks however long start-up took.
#include "sim/bench/runner/tick_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "board/state_table.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/bench/runner/session.h"
#include "sim/chip/chip.h"

int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

namespace {

using sim::bench::TickSchedule;

// The firmware's schedule: 285,714 clocks of 57.142857 MHz, 4.999995 ms.
const TickSchedule kBench(285'714, 57'142'857);

TEST(TickSchedule, SecondsNameTicksOnTheFirmwaresPeriod) {
  const struct {
    double seconds;
    uint64_t within, nearest;
  } cases[] = {
      // A whole second holds 200 ticks, the 200th due 1 us before it: the drift of the
      // 4.999995 ms tick stays below one tick for the longest run.
      {1.0, 200, 200},
      {10.0, 2000, 2000},
      {22.0, 4400, 4400},
      {56.0, 11200, 11200},
      {3600.0, 720'000, 720'001},
      // Between two ticks: the run keeps the earlier one, a write goes to the nearer one.
      {0.0074, 1, 1},
      {0.008, 1, 2},
      // Exactly on tick 1 (285,714 clocks), and just before it.
      {285'714.0 / 57'142'857.0, 1, 1},
      {285'713.0 / 57'142'857.0, 0, 1},
      // A time at or near reset names tick 1, never the start-up.
      {0.0, 0, 1},
      {0.001, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(kBench.ticks_within(c.seconds), c.within);
    EXPECT_EQ(kBench.tick_nearest(c.seconds), c.nearest);
  }
  EXPECT_DOUBLE_EQ(kBench.due_s(200), 200 * 285'714.0 / 57'142'857.0);
}

// The host build with a reset path that takes `extra` clocks more before main, as the ARM
// image's start-up code does in the emulator: every tick starts that much later.
class SlowStartUp : public sim::bench::HostMachine {
 public:
  explicit SlowStartUp(uint64_t extra)
      : HostMachine({motorctl_main, SysTickIntHandler, UART0IntHandler, state_table::entries(),
                     state_table::restore_start_values}),
        extra_(extra) {}
  void boot() override {
    chip().advance(extra_);
    HostMachine::boot();
  }

 private:
  uint64_t extra_;
};

TEST(TickSchedule, RunLengthAndTimedWritesDoNotDependOnTheStartUp) {
  // 22 s after reset the 4.999995 ms ticks have drifted 1,254 clocks ahead of the second: with
  // times read off the chip's clock, tick 4400 would start before 22 s with a short start-up
  // and after it with a long one.
  for (const uint64_t extra : {uint64_t{0}, uint64_t{3'000}, uint64_t{100'000}}) {
    SCOPED_TRACE(extra);
    SlowStartUp machine(extra);
    sim::bench::SessionConfig config;
    config.seconds = 22.0;
    config.keep_ticks = true;
    config.writes.push_back(sim::bench::Parse_Set(machine, "Set_Frequency=150@22s"));
    config.writes.push_back(sim::bench::Parse_Set(machine, "Set_Frequency=20@0.0074s"));
    const sim::bench::SessionResult result = sim::bench::Run_Session(machine, config);
    ASSERT_EQ(result.ticks.size(), 4400u);
    EXPECT_EQ(result.ticks[0].set_frequency, 20) << "0.0074 s is nearest tick 1";
    EXPECT_EQ(result.ticks[4398].set_frequency, 20);
    EXPECT_EQ(result.ticks[4399].set_frequency, 150) << "22 s is tick 4400";
    // The last tick starts after it was due by what start-up took: before the 22 s the run
    // was given with the host's short start-up, past them with a long one.
    const double due = kBench.due_s(4400);
    EXPECT_GT(result.ticks.back().time_s, due + (1'000.0 + extra) / 57'142'857.0);
    EXPECT_LT(result.ticks.back().time_s, due + (1'300.0 + extra) / 57'142'857.0);
  }
}

}  // namespace
