// A run counted in ticks ends even when the firmware stops ticking: after its clock limit, with
// an error naming the last tick, and no output left that looks complete.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "board/state_table.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/bench/runner/session.h"
#include "sim/chip/chip.h"

int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

namespace {

// The firmware with SysTick switched off after its third tick, as a debugger's
// `set *(int*)0xE000E010 = 0` does.
class StopsTickingAfterThree : public sim::bench::HostMachine {
 public:
  StopsTickingAfterThree()
      : HostMachine({motorctl_main, SysTickIntHandler, UART0IntHandler, state_table::entries(),
                     state_table::restore_start_values}) {}
  void run(uint64_t clocks) override {
    HostMachine::run(clocks);
    if (ticks() >= 3) chip().write32(0xE000E010, 0);
  }
};

TEST(RunEnd, ATickBoundedRunWhoseFirmwareStopsTickingEndsWithTheLastTick) {
  // A folder of this process's own: parallel runs of the suite never share it.
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("run_end_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string trace = (dir / "stops_ticking.jsonl").string();
  for (const bool replay : {false, true}) {
    StopsTickingAfterThree machine;
    sim::bench::SessionConfig config;
    config.trace_path = trace;
    if (replay) {
      config.replay = std::vector<sim::bench::EncoderReading>(10, {0, 1, 0});
    } else {
      config.ticks = 10;
    }
    try {
      sim::bench::Run_Session(machine, config);
      ADD_FAILURE() << "the run ended without its ticks";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("stopped ticking: tick 3 of 10 was the last"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(machine.ticks(), 3u);
    // 10 ticks x 2 periods + 1 s after start-up, and not much more.
    EXPECT_LT(machine.chip().clock(), machine.chip().system_clock_hz() * 2);
    EXPECT_FALSE(std::filesystem::exists(trace));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
