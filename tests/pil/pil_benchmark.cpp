// Figures of the emulated core running a firmware image: emulated ticks per wall-clock second,
// instructions and estimated cycles per SysTick handler run, the stack high-water mark.
//
//   pil_benchmark [IMAGE.elf [TICKS [SLICE_CLOCKS [profile]]]]
//
// The core runs in slices as the bench drives it (1001 clocks, one PWM period, by default).
// With `profile`, the tick handler's cycles by function follow (and the emulation runs slower).
// Without an image it takes the target preset's motorctl.elf, else the miniature test firmware.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "pil/emulated_machine.h"
#include "pil/pil_report.h"
#include "sim/bench/machine/motorctl_variables.h"

namespace {

int Run(const std::string& path, uint64_t ticks, uint64_t slice, bool profile) {
  // The file name alone decides: an image called motorctl.elf gets the controller's variable list,
  // and one with another name runs with an empty list.
  const bool motorctl = std::filesystem::path(path).filename() == "motorctl.elf";
  pil::EmulatedMachine machine(
      path, motorctl ? sim::bench::Motorctl_Variables() : std::vector<sim::bench::VarInfo>{});
  // Switched on before boot(), so it is in force from the first code the machine runs.
  if (profile) machine.emulator().enable_tick_profile();
  machine.boot();
  // Kept so that the speed figure below can leave the boot out.
  const uint64_t boot_clocks = machine.chip().clock();
  // Wall time also starts after the boot. The loop checks the count only between slices, so it can
  // overshoot the requested ticks; the figures therefore use machine.ticks(), not the argument.
  const auto start = std::chrono::steady_clock::now();
  while (machine.ticks() < ticks) machine.run(slice);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const pil::Emulator& core = machine.emulator();
  const pil::TickStats& t = core.tick_stats();
  const pil::RunStats& s = core.stats();
  std::printf("image               %s (slices of %llu clocks)\n", path.c_str(),
              static_cast<unsigned long long>(slice));
  std::printf("boot                %llu clocks\n", static_cast<unsigned long long>(boot_clocks));
  // Real-time factor: clocks since boot divided by the clock rate give emulated seconds, and
  // dividing by wall seconds gives the ratio. At 80 MHz, 160,000,000 clocks are 2 s; done in 0.5 s
  // of wall time, that prints 4.0.
  std::printf("ticks               %llu in %.3f s wall: %.0f ticks/s, %.1f x real time\n",
              static_cast<unsigned long long>(machine.ticks()), seconds,
              static_cast<double>(machine.ticks()) / seconds,
              static_cast<double>(machine.chip().clock() - boot_clocks) /
                  machine.chip().system_clock_hz() / seconds);
  // The casts keep the mean's fraction, which integer division would drop: 7 instructions over 2
  // runs is 3.5.
  std::printf("handler instructions min %llu  mean %.1f  max %llu\n",
              static_cast<unsigned long long>(t.min_instructions),
              static_cast<double>(t.total_instructions) / static_cast<double>(t.runs),
              static_cast<unsigned long long>(t.max_instructions));
  std::printf("handler cycles (est) min %llu  mean %.1f  max %llu\n",
              static_cast<unsigned long long>(t.min_cycles),
              static_cast<double>(t.total_cycles) / static_cast<double>(t.runs),
              static_cast<unsigned long long>(t.max_cycles));
  // The rate is in millions per wall second: 50,000,000 instructions in 0.5 s print as 100.0.
  std::printf(
      "instructions        %llu (%.1f M/s wall), idle clocks skipped %llu, steady loop clocks "
      "counted %llu\n",
      static_cast<unsigned long long>(s.instructions),
      static_cast<double>(s.instructions) / seconds / 1e6,
      static_cast<unsigned long long>(s.idle_clocks),
      static_cast<unsigned long long>(s.steady_loop_clocks));
  std::printf("exceptions          %llu, tail-chained %llu\n",
              static_cast<unsigned long long>(s.exceptions),
              static_cast<unsigned long long>(s.tail_chains));
  // The line is left out when the core has no stack figures to give.
  if (const auto stack = core.stack_use()) {
    std::printf("stack high water    %u of %u bytes\n", stack->bytes_used(),
                stack->top - stack->base);
  }
  // Printed only when a profile exists and has recorded at least one tick.
  if (const pil::TickProfile* table = core.tick_profile(); table && table->ticks() > 0) {
    std::fputs(pil::Tick_Profile_Table(*table).c_str(), stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : std::string(MOTORCTL_TARGET_DIR) + "/motorctl.elf";
  // Only the default path falls back to the fixture. A path given on the command line is used as
  // it stands, even when the file does not exist.
  if (argc <= 1 && !std::filesystem::exists(path)) {
    path = std::string(PIL_FIXTURE_DIR) + "/mini_firmware.elf";
  }
  const uint64_t ticks = argc > 2 ? std::stoull(argv[2]) : 2000;
  const uint64_t slice = argc > 3 ? std::stoull(argv[3]) : 1001;
  const bool profile = argc > 4 && std::string(argv[4]) == "profile";
  // A misspelt option stops the program before the run, with exit code 2; a run that throws ends
  // with 1.
  if (argc > 4 && !profile) {
    std::fprintf(stderr, "pil_benchmark: the fourth argument can only be `profile`\n");
    return 2;
  }
  try {
    return Run(path, ticks, slice, profile);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pil_benchmark: %s\n", e.what());
    return 1;
  }
}
