// Simulated ticks per wall-clock second of the host bench, for each mode: with the motor plant,
// on a replay of the encoder readings that run recorded (no plant), and on that replay writing
// the trace, side by side in one run, with the ratios the bench is held to. A figures program, not
// a test: run it and read the table.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board/state_table.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/bench/runner/encoder_file.h"
#include "sim/bench/runner/session.h"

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
  const std::string recording = (dir / "encoder.csv").string();
  for (const Mode& mode : modes) {
    enum { kPlant, kReplay, kReplayTrace };
    auto run = [&](int kind, bool record) {
      sim::bench::HostMachine machine({motorctl_main, SysTickIntHandler, UART0IntHandler,
                                       state_table::entries(), state_table::restore_start_values});
      sim::bench::SessionConfig config;
      config.ticks = kTicks;
      for (const std::string& s : mode.sets)
        config.writes.push_back(sim::bench::Parse_Set(machine, s));
      if (record) config.record_encoder_path = recording;
      // The replays replay what the motor gave: the same ticks, the same firmware work.
      if (kind != kPlant) config.replay = sim::bench::Load_Encoder_File(recording);
      if (kind == kReplayTrace) config.trace_path = trace;
      // Replacing the last run's trace would free its pages inside the timed run: no part of
      // writing a trace, so it goes before the clock starts.
      std::filesystem::remove(trace);
      const auto start = std::chrono::steady_clock::now();
      sim::bench::Run_Session(machine, config);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return kTicks / seconds;
    };
    run(kPlant, true);
    // The best of a few runs each, taken in turns: the machine is shared with other work.
    double rate[3] = {0, 0, 0};
    for (int round = 0; round < 3; round++) {
      for (int kind = kPlant; kind <= kReplayTrace; kind++) {
        rate[kind] = std::max(rate[kind], run(kind, false));
      }
    }
    std::printf("%-20s %14.0f %14.0f %14.0f %12.2f %12.2f\n", mode.name, rate[kPlant],
                rate[kReplay], rate[kReplayTrace], rate[kPlant] / rate[kReplay],
                rate[kReplayTrace] / rate[kReplay]);
  }
  std::printf(
      "held to: plant/replay >= 0.50 (the motor costs at most what the firmware does),\n"
      "         trace/none >= 0.50 (writing the trace costs at most what replaying does)\n");
  std::filesystem::remove_all(dir);
  return 0;
}
