// Simulated ticks per wall-clock second of the host bench, for each mode, with the motor plant
// and on replay (no plant). A figures program, not a test: run it and read the table.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/state_table.h"
#include "sim/bench/host_machine.h"
#include "sim/bench/session.h"

int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

int main() {
  struct Mode {
    const char* name;
    std::vector<std::string> sets;
  };
  const Mode modes[] = {
      {"PID velocity", {"Set_Frequency=150"}},
      {"PID position", {"Velocity_Position=1", "Set_Position=400"}},
      {"adaptive velocity", {"Controller=1", "Set_Frequency=150"}},
      {"adaptive position", {"Velocity_Position=1", "Controller=1", "Set_Position=400"}},
  };
  constexpr uint64_t kTicks = 4000;
  std::printf("%-20s %18s %18s\n", "mode", "plant ticks/s", "replay ticks/s");
  for (const Mode& mode : modes) {
    double rate[2];
    for (int replay = 0; replay < 2; replay++) {
      sim::bench::HostMachine machine({motorctl_main, SysTickIntHandler, UART0IntHandler,
                                       state_table::entries(), state_table::restore_start_values});
      sim::bench::SessionConfig config;
      config.ticks = kTicks;
      for (const std::string& s : mode.sets)
        config.writes.push_back(sim::bench::Parse_Set(machine, s));
      if (replay) config.replay = std::vector<sim::bench::EncoderReading>(kTicks, {100, 1, 50});
      const auto start = std::chrono::steady_clock::now();
      sim::bench::Run_Session(machine, config);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      rate[replay] = kTicks / seconds;
    }
    std::printf("%-20s %18.0f %18.0f\n", mode.name, rate[0], rate[1]);
  }
  return 0;
}
