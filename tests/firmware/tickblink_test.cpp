#include "demo/tickblink.h"

#include <gtest/gtest.h>

#include "board/state_table.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/chip/chip.h"

int tickblink_main();

namespace {

TEST(Tickblink, BlinksPF1Every800000ClocksOf80MHz) {
  sim::bench::HostMachine machine({tickblink_main, SysTickIntHandler, nullptr,
                                   state_table::entries(), state_table::restore_start_values});
  EXPECT_EQ(counter, 0.0);
  machine.boot();
  sim::chip::Chip& chip = machine.chip();
  EXPECT_EQ(chip.system_clock_hz(), 80000000u);
  EXPECT_EQ(counter, 800000.0);  // the background loop has run
  for (unsigned pin : {1u, 2u, 3u}) EXPECT_FALSE(chip.pin('F', pin));

  std::vector<uint64_t> starts;
  machine.before_tick = [&](uint64_t) { starts.push_back(chip.clock()); };
  for (uint64_t n = 1; n <= 6; n++) {
    while (machine.ticks() < n) machine.run(10000);
    EXPECT_EQ(chip.pin('F', 1), n % 2 == 1) << "after tick " << n;
    EXPECT_FALSE(chip.pin('F', 2));
    EXPECT_FALSE(chip.pin('F', 3));
  }
  for (size_t n = 1; n < starts.size(); n++) EXPECT_EQ(starts[n] - starts[n - 1], 800000u);
}

}  // namespace
