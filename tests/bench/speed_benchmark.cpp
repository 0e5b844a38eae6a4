// Simulated ticks per wall-clock second of the host bench, for each mode: with the motor plant,
// on replay (no plant), and on replay writing the trace, side by side in one run, with the ratios
// the bench is held to. A figures program, not a test: run it and read the table.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
  constexpr uint64_t kTicks = 20000;  // long enough that start-up is a small part
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench_speed_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string trace = (dir / "trace.jsonl").string();

  std::printf("%-20s %14s %14s %14s %12s %12s\n", "mode", "plant ticks/s", "replay ticks/s",
              "+trace ticks/s", "plant/replay", "trace/none");
  for (const Mode& mode : modes) {
    enum { kPlant, kReplay, kReplayTrace };
    double rate[3];
    for (int kind = kPlant; kind <= kReplayTrace; kind++) {
      sim::bench::HostMachine machine({motorctl_main, SysTickIntHandler, UART0IntHandler,
                                       state_table::entries(), state_table::restore_start_values});
      sim::bench::SessionConfig config;
      config.ticks = kTicks;
      for (const std::string& s : mode.sets)
        config.writes.push_back(sim::bench::Parse_Set(machine, s));
      if (kind != kPlant) {
        config.replay = std::vector<sim::bench::EncoderReading>(kTicks, {100, 1, 50});
      }
      if (kind == kReplayTrace) config.trace_path = trace;
      const auto start = std::chrono::steady_clock::now();
      sim::bench::Run_Session(machine, config);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      rate[kind] = kTicks / seconds;
    }
    std::printf("%-20s %14.0f %14.0f %14.0f %12.2f %12.2f\n", mode.name, rate[kPlant],
                rate[kReplay], rate[kReplayTrace], rate[kPlant] / rate[kReplay],
                rate[kReplayTrace] / rate[kReplay]);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
